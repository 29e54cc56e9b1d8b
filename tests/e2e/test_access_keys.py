"""Access keys, read from the resource scripts of every language: each button
has one, and no two controls shown at the same time share one. The start
dialog's main button changes its text as the run goes (Install or Extract,
then Pause and Continue, then Close), and the destination label becomes the
status line without a key once the run starts: each stage is checked with
the controls shown during it."""
import os
import re
import unittest

import sfxtest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LANGUAGES = os.path.join(ROOT, "src", "resources", "languages")

CONTROL = re.compile(r'^\s*CONTROL "((?:[^"]|"")*)", (-?\w+), "(\w+)", (NOT WS_VISIBLE \| )?(0x[0-9A-Fa-f]+)')
STRING = re.compile(r'^\s*(IDS_\w+) "((?:[^"]|"")*)"')


def access_key(text):
    """The letter after a single '&', lower case; None without one."""
    i = 0
    while i < len(text):
        if text[i] == "&":
            if i + 1 < len(text) and text[i + 1] != "&":
                return text[i + 1].lower()
            i += 1
        i += 1
    return None


def read_language(path):
    dialogs, strings, name = {}, {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^(\w+) DIALOGEX", line)
            if m:
                name = m.group(1)
                dialogs[name] = []
                continue
            if line.startswith("END"):
                name = None
            m = CONTROL.match(line)
            if m and name:
                text, ident, cls, hidden, style = m.groups()
                is_groupbox = cls == "Button" and int(style, 16) & 0xF == 7
                if not hidden and text and not is_groupbox:
                    dialogs[name].append((ident, cls, text))
            m = STRING.match(line)
            if m:
                strings[m.group(1)] = m.group(2)
    return dialogs, strings


def stages(name, controls, strings):
    """The sets of control texts shown together in the dialog."""
    if name != "STARTDLG":
        return {"shown": [text for _, _, text in controls]}
    by_id = {ident: text for ident, _, text in controls}
    cancel = by_id["IDCANCEL"]
    before = [by_id["IDC_START_STATUS"], by_id["IDC_START_BROWSE"], cancel]
    return {
        "before, installing": before + [by_id["IDOK"]],
        "before, extracting": before + [strings["IDS_EXTRACT_BUTTON"]],
        "running": [strings["IDS_PAUSE"], cancel],
        "paused": [strings["IDS_CONTINUE"], cancel],
        "finished": [strings["IDS_CLOSE"], cancel],
    }


class AccessKeys(unittest.TestCase):
    def test_every_button_has_a_key_and_keys_shown_together_differ(self):
        files = sorted(f for f in os.listdir(LANGUAGES) if f.endswith(".rc"))
        self.assertEqual(len(files), 5)
        for file in files:
            dialogs, strings = read_language(os.path.join(LANGUAGES, file))
            for name, controls in dialogs.items():
                for ident, cls, text in controls:
                    if cls == "Button":
                        with self.subTest(file=file, dialog=name, button=ident):
                            self.assertIsNotNone(access_key(text), text)
                for stage, texts in stages(name, controls, strings).items():
                    with self.subTest(file=file, dialog=name, stage=stage):
                        keys = [access_key(t) for t in texts if access_key(t)]
                        self.assertEqual(len(keys), len(set(keys)), texts)

    def test_the_reader_finds_keys_the_way_the_dialog_manager_does(self):
        cases = [("&Estrai", "e"), ("S&foglia...", "f"), ("Tom && Jerry", None), ("A&&B &c", "c"), ("", None)]
        for text, key in cases:
            self.assertEqual(access_key(text), key, text)


if __name__ == "__main__":
    sfxtest.main()
