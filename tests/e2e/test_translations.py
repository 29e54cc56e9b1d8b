"""The committed message blocks translations/<code>.txt: each is what
scripts/make-translations makes from the current resource scripts, and every
key in it is the key of a real Italian text (a string, a dialog text or a
dialog's scale entry), so that no entry is dead and every string of the
table is covered. Needs no Wine."""
import os
import re
import subprocess
import sys
import unittest
import zlib

import sfxtest

TRANSLATIONS = os.path.join(sfxtest.ROOT, "translations")
ENTRY = re.compile(r'([0-9a-f]{8})="(.*)"$')


def key(text):
    return "%08x" % zlib.crc32(text.encode("cp1252"))


def italian_dialog_texts():
    """{dialog name: [its caption and control texts]} from the Italian script."""
    dialogs = {}
    current = None
    with open(os.path.join(sfxtest.ROOT, "src", "resources", "languages", "it.rc"), encoding="utf-8") as f:
        for line in f:
            match = re.match(r"(\w+) DIALOGEX", line)
            if match:
                current = dialogs.setdefault(match.group(1), [])
            match = re.match(r'\s*(?:CAPTION|CONTROL) "((?:[^"]|"")*)"', line)
            if match and current is not None:
                current.append(match.group(1).replace('""', '"'))
    return dialogs


def read_block(path):
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-16")  # the byte-order mark is required and dropped
    lines = text.split("\r\n")
    if lines[0] != "***messages***" or lines[-1] != "":
        raise AssertionError("%s: not a UTF-16 block of CR LF lines behind the marker" % path)
    return lines[1:-1]


class Translations(unittest.TestCase):
    def test_files_are_what_the_generator_makes(self):
        proc = subprocess.run([sys.executable, os.path.join(sfxtest.ROOT, "scripts", "make-translations"), "--check"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode())

    def test_every_key_is_a_real_text_and_every_string_has_one(self):
        strings = {key("s" + text): name for name, text in sfxtest.string_table("it").items()}
        dialog_keys = {key("$" + name + text) for name, texts in italian_dialog_texts().items() for text in texts}
        dialog_keys |= {key("$" + name) for name in italian_dialog_texts()}  # the scale entries
        codes = sorted(name[:-4] for name in os.listdir(TRANSLATIONS) if name.endswith(".txt"))
        self.assertEqual(codes, ["de", "en", "es", "fr"])
        for code in codes:
            with self.subTest(code):
                own = sfxtest.string_table(code)
                seen = {}
                for line in read_block(os.path.join(TRANSLATIONS, code + ".txt")):
                    match = ENTRY.match(line)
                    self.assertIsNotNone(match, line)
                    k, value = match.groups()
                    self.assertNotIn(k, seen, line)
                    seen[k] = value
                    self.assertTrue(k in strings or k in dialog_keys, "no Italian text has the key of " + line)
                # Every string, with the language's own text (escaped as the block stores it).
                for k, name in strings.items():
                    self.assertIn(k, seen, name)
                    self.assertEqual(seen[k], own[name].replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
                                     .replace("\t", "\\t"),
                                     name)


if __name__ == "__main__":
    sfxtest.main()
