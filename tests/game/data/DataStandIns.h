#pragma once
// Stand-ins for the entity template (142), the dialog (129) and the widget
// (132) on their own records, for this test program only, until the
// entities' and the interface's layers build those classes. They carry
// nothing: the fake world answers everything about them.
#include "cCore/cNamed.h"
#include "cCore/cObject.h"

class StandInTemplate final : public cObject {
public:
    explicit StandInTemplate(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(StandInTemplate);
    void CopyFrom(const cBase* other) override { cObject::CopyFrom(other); }
};

class StandInDialog final : public cObject {
public:
    explicit StandInDialog(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(StandInDialog);
    void CopyFrom(const cBase* other) override { cObject::CopyFrom(other); }
};

class StandInWidget final : public cNamed {
public:
    explicit StandInWidget(cBase* owner = nullptr) : cNamed(owner) {}
    BRZ_DECLARE_CLASS(StandInWidget);
};

void RegisterStandIns();
