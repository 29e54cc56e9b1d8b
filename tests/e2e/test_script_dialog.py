"""The script seen in the start dialog: a Title with an environment
reference in the caption, the Path command's folder in the path field
unless -d gave one, and a script line whose name has a space before its
'=' doing nothing."""
import os

import sfxtest

IDCANCEL = 2
PATH = 102


class ScriptInDialog(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        os.makedirs(self.payload)
        with open(os.path.join(self.payload, "a.txt"), "w") as f:
            f.write("a")
        os.environ["OSTREL_E2E_WHO"] = "Mario"

    def tearDown(self):
        os.environ.pop("OSTREL_E2E_WHO", None)
        super().tearDown()

    def drive(self, script, args):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, script=script)
        return sfxtest.drive(exe, args, ["wait:Setup di Mario", "caption", "text:%d" % PATH,
                                         "click:%d" % IDCANCEL, "exit"])

    def test_title_and_path_fill_the_dialog(self):
        r = self.drive("Title=Setup di %OSTREL_E2E_WHO%\r\nPath=C:\\Apps\\Tool\r\n", [])
        self.assertEqual(r["caption"], ["Setup di Mario"])
        self.assertEqual(r["text 102"], ["C:\\Apps\\Tool"])
        self.assertEqual(r["exit"], ["255"])

    def test_destination_switch_wins_over_path_and_spaced_name_is_ignored(self):
        out = sfxtest.windows_path(self.path("never"))
        r = self.drive("Title=Setup di %OSTREL_E2E_WHO%\r\nPath=C:\\Apps\\Tool\r\nPath =D:\\Other\r\n", ["-d" + out])
        self.assertEqual(r["text 102"], [out])


if __name__ == "__main__":
    sfxtest.main()
