#pragma once
// Classes for tests and the sample stream, on class ids the id table leaves
// unused. Every id used for such classes is listed here and nowhere else.
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"

#include <cstdint>

namespace kit {

namespace TestTypeId {
inline constexpr uint32_t StandaloneObject = 744;  // cObject, standalone, "Tests"/"tst"
inline constexpr uint32_t PlainObject = 745;       // cObject with one value
inline constexpr uint32_t AbstractBase = 746;      // cBase, no factory
inline constexpr uint32_t OtherBase = 747;         // cBase, neither named nor an object
inline constexpr uint32_t Holder = 748;            // cObject holding a child, an array and a reference
inline constexpr uint32_t Unregistered = 749;      // never registered
}  // namespace TestTypeId

class StandaloneObject final : public cObject {
public:
    explicit StandaloneObject(cBase* owner = nullptr) : cObject(owner) {}
    static cType* GetStaticType();
    static StandaloneObject* Cast(cBase* object) { return CheckedCast<StandaloneObject>(object); }
    static const StandaloneObject* Cast(const cBase* object) { return CheckedCast<StandaloneObject>(object); }
    cType* GetType() const override { return GetStaticType(); }
    void CopyFrom(const cBase* other) override {
        if (const StandaloneObject* source = Cast(other)) {
            cObject::CopyFrom(source);
        }
    }
};

class PlainObject final : public cObject {
public:
    uint32_t value = 0;

    explicit PlainObject(cBase* owner = nullptr) : cObject(owner) {}
    static cType* GetStaticType();
    static PlainObject* Cast(cBase* object) { return CheckedCast<PlainObject>(object); }
    static const PlainObject* Cast(const cBase* object) { return CheckedCast<PlainObject>(object); }
    cType* GetType() const override { return GetStaticType(); }
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
};

class AbstractBase : public cBase {
public:
    explicit AbstractBase(cBase* owner = nullptr) : cBase(owner) {}
    static cType* GetStaticType();
    static AbstractBase* Cast(cBase* object) { return CheckedCast<AbstractBase>(object); }
    static const AbstractBase* Cast(const cBase* object) { return CheckedCast<AbstractBase>(object); }
    cType* GetType() const override { return GetStaticType(); }
};

class OtherBase final : public cBase {
public:
    explicit OtherBase(cBase* owner = nullptr) : cBase(owner) {}
    static cType* GetStaticType();
    static OtherBase* Cast(cBase* object) { return CheckedCast<OtherBase>(object); }
    static const OtherBase* Cast(const cBase* object) { return CheckedCast<OtherBase>(object); }
    cType* GetType() const override { return GetStaticType(); }
    void CopyFrom(const cBase*) override {}
};

class Holder final : public cObject {
public:
    cOwnedPtr child{this};    // a cNamed or derived
    cObjectArray items{this};
    cObjectHandle reference;

    explicit Holder(cBase* owner = nullptr) : cObject(owner) {}
    static cType* GetStaticType();
    static Holder* Cast(cBase* object) { return CheckedCast<Holder>(object); }
    static const Holder* Cast(const cBase* object) { return CheckedCast<Holder>(object); }
    cType* GetType() const override { return GetStaticType(); }
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
};

// Registers every class above (and the core classes).
void RegisterKitClasses();

// The class name of id: the id table's, else a kit class's; null when none.
const char* ClassName(uint32_t id);

}  // namespace kit
