/*
 * Serialises a parsed dialog into an extended dialog template: a header, optional font fields,
 * then one aligned record for each control. Field order and widths are the format itself, so no
 * write can be moved or resized. Counts and lengths stored in 16 bits are checked first, and a
 * value too large raises CompileError.
 */
#include "dialog_resource.h"

#include "byte_writer.h"

namespace aur::rc {

namespace {

constexpr uint32_t kSetFont = 0x40; // DS_SETFONT

// The unit 0xFFFF announces an ordinal, so ordinal 5 is written as FF FF 05 00. An empty name
// becomes a single 0 unit, which stands for none.
void WriteNameOrOrdinal(CByteWriter &out, const NameOrOrdinal &value)
{
  if (value.isOrdinal) {
    out.U16(0xFFFF);
    out.U16(value.ordinal);
  } else {
    out.Text(value.name);
  }
}

} // namespace

std::vector<uint8_t> DialogResource(const DialogDefinition &dialog, const SourcePosition &where)
{
  if (dialog.controls.size() > 0xFFFF)
    throw CompileError(where, "a dialog holds at most 65535 controls");
  CByteWriter out;
  // Version 1 followed by 0xFFFF is what tells an extended template from the older form, which
  // begins with its style.
  out.U16(1);
  out.U16(0xFFFF);
  out.U32(dialog.helpId);
  out.U32(dialog.exStyle);
  out.U32(dialog.style);
  out.U16(static_cast<uint16_t>(dialog.controls.size()));
  for (int16_t v : {dialog.x, dialog.y, dialog.cx, dialog.cy})
    out.U16(static_cast<uint16_t>(v));
  WriteNameOrOrdinal(out, dialog.menu);
  WriteNameOrOrdinal(out, dialog.windowClass);
  out.Text(dialog.caption);
  // The style bit decides, because a reader of the template uses the same bit to know whether
  // these fields are present.
  if (dialog.style & kSetFont) {
    out.U16(dialog.pointSize);
    out.U16(dialog.weight);
    out.U8(dialog.italic);
    out.U8(dialog.charset);
    out.Text(dialog.typeface);
  }
  for (const DialogControl &control : dialog.controls) {
    // Each control record starts on a 4-byte boundary, measured from the start of the template.
    // Padding goes before a record, so none follows the last one.
    out.Align(4);
    out.U32(control.helpId);
    out.U32(control.exStyle);
    out.U32(control.style);
    for (int16_t v : {control.x, control.y, control.cx, control.cy})
      out.U16(static_cast<uint16_t>(v));
    out.U32(control.id);
    WriteNameOrOrdinal(out, control.windowClass);
    WriteNameOrOrdinal(out, control.title);
    if (control.extra.size() > 0xFFFF)
      throw CompileError(control.where, "creation data longer than 65535 bytes");
    out.U16(static_cast<uint16_t>(control.extra.size()));
    out.Bytes(control.extra);
  }
  return out.Take();
}

} // namespace aur::rc
