// Extended dialog template reader for the resource tests. Every read checks
// the remaining size first: a truncated template must fail the test, not
// read past the resource.
#include "dialog_template.h"

#include <cstring>

#include "ui/localized_resources.h"

namespace {

// Copies an extended dialog template, field by field, into a DialogTemplate. ReadDialogTemplate
// finds the bytes and hands them to ParseDialogTemplate, which takes every field in stored order
// through one TemplateCursor, since each position depends on the lengths before it. The cursor's
// ok_ flag only ever goes from true to false, and failed reads give zero, so the parser can read
// straight on and test ok() at the end.
class TemplateCursor {
 public:
  TemplateCursor(const BYTE* data, size_t size) : data_(data), size_(size) {}

  bool Fits(size_t bytes) const { return ok_ && pos_ + bytes <= size_; }

  template <typename T>
  T Take() {
    T value{};
    if (!Fits(sizeof(T))) {
      ok_ = false;
      return value;
    }
    // Copied rather than cast, because the bytes may start at any address and T may need
    // alignment.
    std::memcpy(&value, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }

  std::wstring TakeString() {
    std::wstring text;
    for (;;) {
      wchar_t c = Take<wchar_t>();
      // A missing terminator also ends the loop: the failed Take clears ok_.
      if (!ok_ || c == 0) return text;
      text.push_back(c);
    }
  }

  // A "size or ordinal" field: 0 = none, 0xFFFF followed by a number, or a string.
  std::wstring TakeNameOrOrdinal(bool isClass) {
    if (!Fits(2)) {
      ok_ = false;
      return {};
    }
    WORD first;
    std::memcpy(&first, data_ + pos_, 2);
    if (first == 0) {
      pos_ += 2;
      return {};
    }
    if (first == 0xFFFF) {
      pos_ += 2;
      WORD ordinal = Take<WORD>();
      // For 0xFFFF, 0x0080 a class reads "Button", while a text reads "#128".
      return isClass ? ClassName(ordinal) : L"#" + std::to_wstring(ordinal);
    }
    // The first word was only peeked at, so pos_ still points to the string's first character.
    return TakeString();
  }

  // Rounds the offset from the template's start, not the address, up: with boundary 4, 45 becomes
  // 48 and 48 stays.
  void AlignTo(size_t boundary) { pos_ = (pos_ + boundary - 1) / boundary * boundary; }
  void Skip(size_t bytes) {
    if (!Fits(bytes)) ok_ = false;
    pos_ += bytes;
  }
  bool ok() const { return ok_; }

 private:
  static std::wstring ClassName(WORD atom) {
    switch (atom) {
      case 0x80: return L"Button";
      case 0x81: return L"Edit";
      case 0x82: return L"Static";
      case 0x83: return L"ListBox";
      case 0x84: return L"ScrollBar";
      case 0x85: return L"ComboBox";
      default: return L"#" + std::to_wstring(atom);
    }
  }

  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

std::optional<DialogTemplate> ReadDialogTemplate(const wchar_t* name, LANGID language) {
  size_t size = 0;
  const DLGTEMPLATE* data = DialogTemplateIn(GetModuleHandleW(nullptr), name, language, &size);
  if (!data) return std::nullopt;
  return ParseDialogTemplate(data, size);
}

std::optional<DialogTemplate> ParseDialogTemplate(const void* data, size_t size) {
  TemplateCursor in(static_cast<const BYTE*>(data), size);

  DialogTemplate dialog;
  WORD version = in.Take<WORD>();
  WORD signature = in.Take<WORD>();
  // Data too short for these two words fails here too, as they read as zero.
  if (version != 1 || signature != 0xFFFF) return std::nullopt;
  in.Take<DWORD>();  // help id
  dialog.exStyle = in.Take<DWORD>();
  dialog.style = in.Take<DWORD>();
  WORD count = in.Take<WORD>();
  dialog.x = in.Take<short>();
  dialog.y = in.Take<short>();
  dialog.cx = in.Take<short>();
  dialog.cy = in.Take<short>();
  dialog.menu = in.TakeNameOrOrdinal(false);
  dialog.windowClass = in.TakeNameOrOrdinal(false);
  dialog.caption = in.TakeString();
  // The font fields are stored only when the style asks for them; reading them regardless would
  // eat into the first control.
  if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
    dialog.pointSize = in.Take<WORD>();
    dialog.weight = in.Take<WORD>();
    dialog.italic = in.Take<BYTE>();
    dialog.charset = in.Take<BYTE>();
    dialog.typeface = in.TakeString();
  }
  // Testing ok() stops a large count from adding empty controls after the data has run out.
  for (WORD i = 0; i < count && in.ok(); ++i) {
    in.AlignTo(4);
    TemplateControl control;
    in.Take<DWORD>();  // help id
    control.exStyle = in.Take<DWORD>();
    control.style = in.Take<DWORD>();
    control.x = in.Take<short>();
    control.y = in.Take<short>();
    control.cx = in.Take<short>();
    control.cy = in.Take<short>();
    // A stored 0xFFFFFFFF becomes -1, the id the expected tables use for unnamed controls.
    control.id = static_cast<int>(in.Take<DWORD>());
    control.className = in.TakeNameOrOrdinal(true);
    control.text = in.TakeNameOrOrdinal(false);
    in.Skip(in.Take<WORD>());  // creation data
    dialog.controls.push_back(control);
  }
  if (!in.ok()) return std::nullopt;
  return dialog;
}
