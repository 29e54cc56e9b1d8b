// The five dialogs, control by control. Styles are the full window styles
// the template must carry (WS_CHILD | WS_VISIBLE included where they apply).
#include "expected_dialogs.h"

// Supplies the table that the dialog tests compare templates and live windows with, and the names
// those tests run under. The parameterized suites take one case per row of ExpectedDialogs, and
// the language tests loop over the same rows for their dialog names. DialogTestName turns a row
// into a test name, and PrintTo reuses it for failure output. Controls are compared by index, so
// their order in a row is part of what is tested: moving one fails the tests even if its values
// are right.
const std::vector<ExpectedDialog>& ExpectedDialogs() {
  // Rows are filled by position, so a field added to either struct's middle shifts the values
  // after it. A control reads id, class, style, text, x, y, cx, cy, with the last four in dialog
  // units. As a style example, 0x50010001 on a button is WS_CHILD | WS_VISIBLE (0x50000000),
  // WS_TABSTOP (0x00010000) and BS_DEFPUSHBUTTON (1); 0x40000000 lacks WS_VISIBLE, so that label
  // stays hidden. Spell class names as the system registers them: the live window test compares
  // them with case, though the template test does not.
  static const std::vector<ExpectedDialog> dialogs = {
      {L"STARTDLG", L"Archivio auto-estraente Ostrel", 0x90CA08C0, 27, 47, 347, 224,
       {
           {108, L"Static", 0x5000080E, L"", 6, 9, 61, 186},
           {101, L"Static", 0x50028000, L"&Cartella di destinazione", 75, 147, 264, 8},
           {102, L"ComboBox", 0x50210042, L"", 75, 157, 196, 24},
           {103, L"Button", 0x50010000, L"S&foglia...", 278, 156, 60, 14},
           // The log's label, for assistive tools: it names the control after it.
           {-1, L"Static", 0x40000000, L"Registro dell'installazione", 75, 0, 264, 8},
           {104, L"RichEdit20W", 0x50A10844, L"", 75, 9, 264, 131},
           {105, L"Static", 0x40000010, L"", 75, 166, 266, 1},
           {107, L"Static", 0x50020000, L"Avanzamento installazione", 75, 175, 196, 8},
           {106, L"msctls_progress32", 0x50800001, L"", 75, 185, 264, 10},
           {-1, L"Static", 0x50000010, L"", 0, 201, 349, 1},
           {1, L"Button", 0x50010001, L"&Installa", 191, 207, 70, 14},
           {2, L"Button", 0x50010000, L"&Annulla", 268, 207, 70, 14},
       }},
      {L"LICENSEDLG", L"Licenza", 0x90CA08C0, 27, 47, 347, 224,
       {
           {102, L"Static", 0x5000080E, L"", 6, 9, 61, 186},
           {-1, L"Static", 0x40000000, L"Testo della licenza", 75, 0, 264, 8},
           {101, L"Edit", 0x50010844, L"", 75, 9, 264, 186},
           {-1, L"Static", 0x50000010, L"", 0, 201, 349, 1},
           // Decline is the default: Enter never accepts a licence.
           {1, L"Button", 0x50010000, L"&Accetta", 211, 207, 60, 14},
           {2, L"Button", 0x50010001, L"&Declina", 278, 207, 60, 14},
       }},
      {L"REPLACEFILEDLG", L"Conferma sostituzione file", 0x90C800C0, 0, 0, 222, 173,
       {
           {-1, L"Button", 0x50000007, L"", 4, 2, 214, 133},
           {-1, L"Static", 0x50000000, L"Il seguente file \u00e8 gi\u00e0 esistente", 11, 12, 199, 8},
           {101, L"Edit", 0x50000804, L"", 11, 22, 199, 30},
           {-1, L"Static", 0x50000000, L"Vuoi sostituire il file", 11, 57, 199, 8},
           {102, L"Static", 0x50000003, L"", 27, 70, 18, 20},
           {104, L"Static", 0x50000000, L"", 54, 71, 156, 8},
           {106, L"Static", 0x50000000, L"", 54, 81, 156, 8},
           {-1, L"Static", 0x50000000, L"con questo?", 11, 95, 199, 8},
           {103, L"Static", 0x50000003, L"", 27, 108, 18, 20},
           {105, L"Static", 0x50000000, L"", 54, 109, 156, 8},
           {107, L"Static", 0x50000000, L"", 54, 119, 156, 8},
           {108, L"Button", 0x50010001, L"&Si", 15, 141, 64, 13},
           {111, L"Button", 0x50010000, L"Si a &Tutti", 79, 141, 64, 13},
           {110, L"Button", 0x50010000, L"&Rinomina", 143, 141, 64, 13},
           {109, L"Button", 0x50010000, L"&No", 15, 154, 64, 13},
           {112, L"Button", 0x50010000, L"No a T&utti", 79, 154, 64, 13},
           {113, L"Button", 0x50010000, L"&Annulla", 143, 154, 64, 13},
       }},
      {L"RENAMEDLG", L"Rinomina file", 0x90C800C0, 0, 0, 158, 93,
       {
           // Each field comes after its label. The field the user types
           // into has a border and the first tab stop, so it is visible and
           // the dialog manager focuses it first.
           {-1, L"Static", 0x50000000, L"Rinomina file", 6, 11, 145, 8},
           {101, L"Edit", 0x50000880, L"", 6, 22, 145, 12},
           {-1, L"Static", 0x50000000, L"in", 6, 38, 145, 8},
           {102, L"Edit", 0x50810080, L"", 6, 49, 145, 12},
           {1, L"Button", 0x50010001, L"O&K", 22, 74, 50, 14},
           {2, L"Button", 0x50010000, L"&Annulla", 83, 74, 50, 14},
           {-1, L"Button", 0x50000007, L"", 3, 2, 153, 67},
       }},
      {L"GETPASSWORD1", L"Inserzione parola chiave", 0x90C808C0, 0, 0, 183, 67,
       {
           {-1, L"Static", 0x50000000, L"&Inserisci la parola chiave per il file cifrato:", 6, 8, 170, 8},
           {101, L"Edit", 0x508100A0, L"", 6, 26, 170, 12},
           {1, L"Button", 0x50010001, L"O&K", 36, 48, 50, 14},
           {2, L"Button", 0x50010000, L"&Annulla", 96, 48, 50, 14},
           // A member name shows "&" as typed.
           {102, L"Static", 0x50000080, L"", 6, 16, 170, 8},
       }},
  };
  // The list is built on the first call and lasts until the program exits, so callers may keep the
  // reference.
  return dialogs;
}

// GoogleTest needs each name in a suite to be unique and made of plain letters and digits, so a
// new dialog's resource name must be too.
std::string DialogTestName(const ExpectedDialog& dialog) {
  std::string name;
  // The cast keeps just the low byte of each character, which loses nothing for ASCII names such
  // as "GETPASSWORD1".
  for (const wchar_t* p = dialog.name; *p; ++p) name.push_back(static_cast<char>(*p));
  return name;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpectedDialog, here the global one.
void PrintTo(const ExpectedDialog& dialog, std::ostream* out) { *out << DialogTestName(dialog); }
