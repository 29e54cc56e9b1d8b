"""Members meeting files that already exist: the overwrite prompt's texts
(for a file and for a folder in the way) and its six answers (Yes, No, Yes to
All and No to All lasting for the rest of the run, Rename to a new name, to an
existing name and Rename then Cancel, and Cancel), driven through the real
dialogs, and the script's Overwrite setting and the -o switches answering
without a dialog."""
import os
import re

import sfxtest

REPLACE = "Conferma sostituzione file"
RENAME = "Rinomina file"
IDOK, IDCANCEL = 1, 2
NAME, OLD_SIZE, NEW_SIZE, OLD_TIME, NEW_TIME = 101, 104, 105, 106, 107
YES, NO, RENAME_BUTTON, YES_ALL, NO_ALL, CANCEL = 108, 109, 110, 111, 112, 113
RENAME_NEW = 102
OLD_TIME_STAMP = 1000000000  # 2001: every member is newer
# After a click the dialog must be gone before the next one is looked for:
# otherwise the wait could find the dialog just answered.
SETTLE = "gone"


def click(button):
    return ["click:%d" % button, SETTLE]


class OverwritePrompt(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        os.makedirs(self.payload)
        self.new = {"a.txt": b"NEW-A " * 2000, "b.txt": b"NEW-B " * 100, "c.txt": b"NEW-C"}
        for name, data in self.new.items():
            with open(os.path.join(self.payload, name), "wb") as f:
                f.write(data)
        self.out = self.path("out")

    def existing(self, names=("a.txt", "b.txt", "c.txt"), read_only=()):
        os.makedirs(self.out, exist_ok=True)
        sizes = {"a.txt": 1234567}
        for name in names:
            path = os.path.join(self.out, name)
            with open(path, "wb") as f:
                f.write(b"O" * sizes.get(name, 3))
            os.utime(path, (OLD_TIME_STAMP, OLD_TIME_STAMP))
            if name in read_only:
                os.chmod(path, 0o444)

    def content(self, name):
        path = os.path.join(self.out, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            data = f.read()
        return "new" if data == self.new.get(name) else "old" if data[:1] == b"O" else data

    def run_prompted(self, steps, script=None):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, script=script)
        return sfxtest.drive(exe, ["-s1", "-d" + sfxtest.windows_path(self.out)], steps + ["exit"])

    def test_dialog_shows_both_files_and_cancel_ends_the_run(self):
        self.existing()
        r = self.run_prompted(["wait:" + REPLACE] + ["text:%d" % i for i in (NAME, OLD_SIZE, NEW_SIZE, OLD_TIME, NEW_TIME)]
                              + click(CANCEL))
        self.assertEqual(r["text 101"], ["a.txt"])  # relative to the destination, the current folder
        self.assertRegex(r["text 104"][0], r"^1\D234\D567 bytes$")
        self.assertRegex(r["text 105"][0], r"^12\D000 bytes$")
        self.assertTrue(r["text 106"][0].startswith("modificato il "), r["text 106"])
        self.assertTrue(r["text 107"][0].startswith("modificato il "), r["text 107"])
        self.assertNotEqual(r["text 106"], r["text 107"])
        # Cancel touches no member, this one or the ones after it.
        self.assertEqual([self.content(n) for n in ("a.txt", "b.txt", "c.txt")], ["old", "old", "old"])
        self.assertEqual(r["exit"], ["255"])

    def test_closing_the_dialog_is_cancel(self):
        for way in ("close", "escape"):
            with self.subTest(way):
                sfxtest.shutil.rmtree(self.out, ignore_errors=True)
                self.existing()
                r = self.run_prompted(["wait:" + REPLACE, way, SETTLE])
                self.assertEqual([self.content(n) for n in ("a.txt", "b.txt", "c.txt")], ["old", "old", "old"])
                self.assertEqual(r["exit"], ["255"])

    def test_folder_in_the_way_shows_no_size(self):
        # Sizes are shown for a folder's side never, for the member's only when it is not empty.
        open(os.path.join(self.payload, "e.txt"), "wb").close()
        for name in ("a.txt", "e.txt"):
            os.makedirs(os.path.join(self.out, name))
        sizes = ["text:%d" % OLD_SIZE, "text:%d" % NEW_SIZE, "text:%d" % OLD_TIME]
        r = self.run_prompted(["wait:" + REPLACE] + sizes + click(NO) + ["wait:" + REPLACE] + sizes + click(NO))
        self.assertEqual(r["text 104"], ["", ""])
        self.assertRegex(r["text 105"][0], r"^12\D000 bytes$")
        self.assertEqual(r["text 105"][1], "")
        self.assertTrue(all(t.startswith("modificato il ") for t in r["text 106"]), r["text 106"])
        self.assertEqual(r["exit"], ["0"])
        self.assertEqual(self.content("b.txt"), "new")

    def test_answers_for_one_file_and_for_all(self):
        cases = {
            "yes, no, yes": (["wait:" + REPLACE] + click(YES) + ["wait:" + REPLACE] + click(NO)
                             + ["wait:" + REPLACE] + click(YES), ["new", "old", "new"]),
            # One question only: the answer lasts for the rest of the run,
            # and a read-only file is replaced as well.
            "yes to all": (["wait:" + REPLACE] + click(YES_ALL), ["new", "new", "new"]),
            "no, then no to all": (["wait:" + REPLACE] + click(NO) + ["wait:" + REPLACE] + click(NO_ALL),
                                   ["old", "old", "old"]),
        }
        for what, (steps, expected) in cases.items():
            with self.subTest(what):
                sfxtest.shutil.rmtree(self.out, ignore_errors=True)
                self.existing(read_only=("c.txt",))
                r = self.run_prompted(steps)
                self.assertEqual(r["exit"], ["0"])
                self.assertEqual([self.content(n) for n in ("a.txt", "b.txt", "c.txt")], expected)

    def test_rename(self):
        rest = ["wait:" + REPLACE] + click(NO_ALL)  # b.txt and c.txt kept
        cases = {
            # A bare name: the member goes into the same folder under it.
            "to a new name": (["wait:" + REPLACE] + click(RENAME_BUTTON) + ["wait:" + RENAME,
                              "set:%d=a-new.txt" % RENAME_NEW] + click(IDOK) + rest,
                              {"a.txt": "old", "a-new.txt": b"NEW-A " * 2000}),
            # A name that exists: asked again, about that file.
            "to an existing name": (["wait:" + REPLACE] + click(RENAME_BUTTON) + ["wait:" + RENAME,
                                    "set:%d=b.txt" % RENAME_NEW] + click(IDOK) + ["wait:" + REPLACE, "text:%d" % NAME]
                                    + click(YES) + rest, {"a.txt": "old", "b.txt": b"NEW-A " * 2000}),
            # Cancel in the rename dialog comes back to the question.
            "then cancel": (["wait:" + REPLACE] + click(RENAME_BUTTON) + ["wait:" + RENAME] + click(IDCANCEL)
                            + ["wait:" + REPLACE, "text:%d" % NAME] + click(YES) + rest, {"a.txt": "new"}),
        }
        for what, (steps, expected) in cases.items():
            with self.subTest(what):
                sfxtest.shutil.rmtree(self.out, ignore_errors=True)
                self.existing()
                r = self.run_prompted(steps)
                self.assertEqual(r["exit"], ["0"])
                for name, state in expected.items():
                    got = self.content(name)
                    if isinstance(state, bytes):
                        with open(os.path.join(self.out, name), "rb") as f:
                            got = f.read()
                    self.assertEqual(got, state, name)
                self.assertEqual(self.content("c.txt"), "old")
                if what == "to an existing name":
                    self.assertEqual(r["text 101"], ["b.txt"])
                if what == "then cancel":
                    self.assertEqual(r["text 101"], ["a.txt"])

    def test_script_overwrite_answers_without_a_dialog(self):
        for value, expected in (("1", "new"), ("", "new"), ("2", "old")):
            with self.subTest(overwrite=value):
                sfxtest.shutil.rmtree(self.out, ignore_errors=True)
                self.existing(names=("a.txt",))
                exe = self.path("setup.exe")
                sfxtest.pack(self.payload, exe, script="Overwrite=%s\n" % value)
                # A dialog would wait for an answer that never comes.
                code, log = sfxtest.run_wine(exe, "-s1", "-d" + sfxtest.windows_path(self.out), timeout=60)
                self.assertEqual(code, 0, log)
                self.assertEqual(self.content("a.txt"), expected)
                self.assertEqual(self.content("b.txt"), "new")

    def test_switches_answer_without_a_dialog_and_win_over_the_script(self):
        cases = [
            # (switch, script, what a.txt (read-only) and b.txt hold afterwards)
            ("-o+", None, "new"),
            ("-o-", None, "old"),
            ("-o+", "Overwrite=2\n", "new"),
            ("-o-", "Overwrite=1\n", "old"),
        ]
        for switch, script, expected in cases:
            with self.subTest(switch=switch, script=script):
                sfxtest.shutil.rmtree(self.out, ignore_errors=True)
                self.existing(names=("a.txt", "b.txt"), read_only=("a.txt",))
                exe = self.path("setup.exe")
                sfxtest.pack(self.payload, exe, script=script)
                code = sfxtest.run_unattended(exe, ["-s1", switch, "-d" + sfxtest.windows_path(self.out)])
                self.assertEqual(code, 0)
                self.assertEqual([self.content(n) for n in ("a.txt", "b.txt", "c.txt")], [expected, expected, "new"])

    def test_plain_o_switch_asks_whatever_the_script_says(self):
        self.existing(names=("a.txt",))
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, script="Overwrite=1\n")
        r = sfxtest.drive(exe, ["-s1", "-o", "-d" + sfxtest.windows_path(self.out)],
                          ["wait:" + REPLACE] + click(NO) + ["exit"])
        self.assertEqual(r["exit"], ["0"])
        self.assertEqual([self.content(n) for n in ("a.txt", "b.txt", "c.txt")], ["old", "new", "new"])


if __name__ == "__main__":
    sfxtest.main()
