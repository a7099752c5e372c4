/*
 * Supplies what statements share: the stored disabled flag and the way they appear as text.
 * Derived statements call Write and Read here from within their own chunk, before their own
 * fields.
 */
#include "game/script/gcAction.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcAction, gcExpression, TypeId::gcAction);

void gcAction::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kBaseVersion);
    gcExpression::Write(stream);
    chunk.WriteUInt8(IsDisabled() ? 1 : 0);
    chunk.End();
}

bool gcAction::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kBaseVersion, 0)) {
        return false;
    }
    if (chunk.version != kBaseVersion || !gcExpression::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    // Any non-zero byte disables. SetDisabled changes bit 0 alone, so the link to the next
    // statement survives loading.
    SetDisabled(chunk.ReadUInt8() != 0);
    return chunk.End();
}

uint32_t gcAction::GetTextFlags() const {
    return kTextOpenBracket | kTextCloseBracket | kTextLabelFirst;
}

void gcAction::AppendText(std::string& text) const {
    if (IsDisabled()) {
        text += "// ";
    }
    AppendCommonText(text);
}

uint32_t* gcAction::GetTextColour(uint32_t* colour) const {
    *colour = IsDisabled() ? kTextColourDisabled : kTextColourDefault;
    return colour;
}
