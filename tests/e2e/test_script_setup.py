"""Whole setup.exe runs whose script acts around the extraction: a Setup
program started in the destination by its full path with the -sp parameters
and the "sfx..." variables, SetupCode turning its exit code into 1000 + code,
a Presetup that runs before the members are written, a program that cannot be
started (the run stops there, with exit code 6 and, with a window, the
summary), Delete clearing old files before the extraction, and TempMode
extracting into a temporary folder that is gone after the run. The setup
program is the record-args helper packed as a member."""
import os
import shutil

import sfxtest

TEXTS = sfxtest.string_table()
DIALOG = "Archivio auto-estraente Ostrel"


def wine_exit(code):
    """Wine hands the shell only the low 8 bits of an exit code."""
    return code & 0xFF


class ScriptActions(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        os.makedirs(self.payload)
        shutil.copy(os.path.join(sfxtest.BUILD, "bin", "record-args.exe"), os.path.join(self.payload, "rec.exe"))
        with open(os.path.join(self.payload, "new.tmp"), "w") as f:
            f.write("extracted after the clean-up")
        self.log = self.path("runs.log")
        os.environ["RECORDARGS_FILE"] = sfxtest.windows_path(self.log)

    def tearDown(self):
        for name in ("RECORDARGS_FILE", "RECORDARGS_EXIT"):
            os.environ.pop(name, None)
        super().tearDown()

    def run_setup(self, script, *switches):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, script=script)
        return sfxtest.run_wine(exe, *switches)

    def test_setup_program_gets_parameters_folder_and_variables_and_returns_its_code(self):
        out = self.path("out dir")
        os.environ["RECORDARGS_EXIT"] = "3"
        # Before the extraction only a program from outside the archive exists.
        recorder = sfxtest.windows_path(os.path.join(sfxtest.BUILD, "bin", "record-args.exe"))
        code, output = self.run_setup("SetupCode\r\nPresetup=\"%s\" pre\r\nSetup=rec.exe\r\n" % recorder,
                                      "-s1", "-d" + sfxtest.windows_path(out), "-spx y")
        self.assertEqual(code, wine_exit(1003), output)
        runs = sfxtest.recorded_runs(self.log)
        self.assertEqual(len(runs), 2, runs)
        presetup, setup = runs
        # The presetup runs before the members are written; -sp is not for it.
        self.assertEqual(presetup["arg"], ["pre"])
        self.assertEqual(setup["arg"], ["x", "y"])
        # Each started by its own full path, not through the shell's
        # association for programs.
        self.assertEqual(presetup["module"].lower(), recorder.lower())
        installed = sfxtest.windows_path(os.path.join(out, "rec.exe"))
        self.assertEqual(setup["module"].lower(), installed.lower())
        self.assertTrue(setup["commandline"].lower().startswith('"%s"' % installed.lower()), setup["commandline"])
        for run in runs:
            self.assertEqual(run["cwd"].rstrip("\\").lower(), sfxtest.windows_path(out).lower())
            self.assertTrue(run["env"]["sfxname"].lower().endswith("setup.exe"), run["env"])
            self.assertIn("-s1", run["env"]["sfxcmd"])
        self.assertTrue(os.path.exists(os.path.join(out, "rec.exe")))

    def test_delete_clears_old_files_before_the_extraction(self):
        out = self.path("out")
        os.makedirs(os.path.join(out, "old folder.tmp"))
        for name in ("old.tmp", os.path.join("old folder.tmp", "inside.txt"), "keep.txt"):
            with open(os.path.join(out, name), "w") as f:
                f.write("from an earlier install")
        with open(self.path("beside.tmp"), "w") as f:
            f.write("outside the destination")
        code, output = self.run_setup("Delete=*.tmp\r\nDelete=..\\beside.tmp\r\n",
                                      "-s1", "-d" + sfxtest.windows_path(out))
        self.assertEqual(code, 0, output)
        self.assertEqual(sorted(os.listdir(out)), ["keep.txt", "new.tmp", "rec.exe"])
        self.assertTrue(os.path.exists(self.path("beside.tmp")))

    def test_shortcut_in_the_start_menu_after_the_extraction(self):
        # Start menu programs of the prefix's user: inside the Wine prefix, so
        # the test leaves nothing in the host's home.
        users = os.path.join(sfxtest.BUILD, "wineprefix", "drive_c", "users")
        menus = [os.path.join(users, u, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu")
                 for u in os.listdir(users)]
        menu = next(m for m in menus if os.path.isdir(os.path.join(m, "Programs")))
        group = "Ostrel test %d" % os.getpid()
        made = os.path.join(menu, "Programs", group, "Recorder.lnk")
        escaped = os.path.join(menu, "Escaped %d" % os.getpid(), "Bad.lnk")
        self.addCleanup(shutil.rmtree, os.path.join(menu, "Programs", group), True)
        self.addCleanup(shutil.rmtree, os.path.dirname(escaped), True)
        out = self.path("out")
        script = ("Shortcut=P,rec.exe -x,%s,Starts the recorder,Recorder\r\n"
                  "Shortcut=P,rec.exe,..\\Escaped %d,,Bad\r\n" % (group, os.getpid()))
        code, output = self.run_setup(script, "-s1", "-d" + sfxtest.windows_path(out))
        self.assertEqual(code, 0, output)
        self.assertTrue(os.path.isfile(made), os.listdir(os.path.join(menu, "Programs")))
        with open(made, "rb") as f:
            link = f.read()
        self.assertEqual(link[:4], b"\x4c\x00\x00\x00")  # a shell link's header size
        for text in ("Starts the recorder", "-x", sfxtest.windows_path(out)):
            self.assertIn(text.encode("utf-16-le"), link, text)
        # A subfolder that climbs out of the menu makes no shortcut at all.
        self.assertFalse(os.path.exists(escaped))
        self.assertFalse(os.path.exists(os.path.join(menu, "Programs", "Escaped %d" % os.getpid())))

    def test_delete_at_a_drive_root_never_takes_a_folder(self):
        # A drive of the Wine prefix mapped to a folder of the test: the
        # destination is then the root of a drive.
        root = self.path("drive")
        os.makedirs(os.path.join(root, "dir.tmp"))
        for name in ("a.tmp", os.path.join("dir.tmp", "inside.txt"), "keep.txt"):
            with open(os.path.join(root, name), "w") as f:
                f.write("on the drive")
        dosdevices = os.path.join(sfxtest.BUILD, "wineprefix", "dosdevices")
        letter = next(c for c in "rstuvwxy" if not os.path.lexists(os.path.join(dosdevices, c + ":")))
        os.symlink(root, os.path.join(dosdevices, letter + ":"))
        self.addCleanup(os.remove, os.path.join(dosdevices, letter + ":"))
        code, output = self.run_setup("Delete=*.tmp\r\n", "-s1", "-d%s:\\" % letter.upper())
        self.assertEqual(code, 0, output)
        # The folder that matches stops the command: it and what it holds
        # stay, whatever files were deleted before it was met.
        self.assertTrue(os.path.isfile(os.path.join(root, "dir.tmp", "inside.txt")))
        self.assertTrue(os.path.isfile(os.path.join(root, "keep.txt")))
        self.assertTrue(os.path.isfile(os.path.join(root, "new.tmp")))

    def test_setup_program_in_a_subfolder_named_with_forward_slashes_is_run(self):
        os.makedirs(os.path.join(self.payload, "bin"))
        shutil.move(os.path.join(self.payload, "rec.exe"), os.path.join(self.payload, "bin", "rec.exe"))
        out = self.path("out")
        code, output = self.run_setup("SetupCode\r\nSetup=bin/rec.exe /x\r\n", "-s1", "-d" + sfxtest.windows_path(out))
        self.assertEqual(code, wine_exit(1000), output)
        runs = sfxtest.recorded_runs(self.log)
        self.assertEqual(len(runs), 1, runs)
        self.assertEqual(runs[0]["arg"], ["/x"])

    def test_setup_program_that_cannot_start_gives_the_open_error(self):
        # With SetupCode a program that never ran must not read as one that
        # returned 0 (exit 1000); without it the run is not a success either.
        for n, script in enumerate(("SetupCode\r\nSetup=missing.exe\r\n", "Setup=missing.exe\r\n")):
            with self.subTest(script=script):
                out = self.path("out%d" % n)
                log = self.path("sfx%d.log" % n)
                code, output = self.run_setup(script, "-s1", "-d" + sfxtest.windows_path(out),
                                              "-l" + sfxtest.windows_path(log))
                self.assertEqual(code, 6, output)
                self.assertIn(TEXTS["IDS_SETUP_NOT_STARTED"] % "missing.exe", sfxtest.read_log_lines(log))
        self.assertEqual(sfxtest.recorded_runs(self.log), [])

    def test_a_program_that_cannot_start_stops_the_run_and_wins_over_setup_code(self):
        # A Presetup that does not start stops the run before anything is
        # written; after a Setup that does not start no later one runs; and
        # the open error wins over the 1000 of a program that did run.
        recorder = sfxtest.windows_path(os.path.join(sfxtest.BUILD, "bin", "record-args.exe"))
        cases = [
            ("presetup missing", "SetupCode\r\nPresetup=missing.exe\r\nSetup=rec.exe 0\r\n", 0, False),
            ("setup missing first", "SetupCode\r\nSetup=missing.exe\r\nSetup=rec.exe 0\r\n", 0, True),
            ("setup missing after a program", 'SetupCode\r\nPresetup="%s" pre\r\nSetup=missing.exe\r\n' % recorder,
             1, True),
        ]
        for n, (name, script, runs, extracted) in enumerate(cases):
            with self.subTest(name):
                out = self.path("out%d" % n)
                log = self.path("sfx%d.log" % n)
                if os.path.exists(self.log):
                    os.remove(self.log)
                exe = self.path("setup%d.exe" % n)
                sfxtest.pack(self.payload, exe, script=script)
                code = sfxtest.run_unattended(exe, ["-s1", "-d" + sfxtest.windows_path(out),
                                                    "-l" + sfxtest.windows_path(log)])
                self.assertEqual(code, 6)
                self.assertIn(TEXTS["IDS_SETUP_NOT_STARTED"] % "missing.exe", sfxtest.read_log_lines(log))
                self.assertEqual(len(sfxtest.recorded_runs(self.log)), runs)
                self.assertEqual(os.path.exists(os.path.join(out, "rec.exe")), extracted)

    def test_a_program_that_cannot_start_ends_an_interactive_run_with_the_summary(self):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, script="Setup=missing.exe\r\n")
        out = self.path("out")
        r = sfxtest.drive(exe, ["-s2", "-d" + sfxtest.windows_path(out)],
                          ["box", "wait:" + DIALOG, "text:1", "click:1", "exit"])
        self.assertEqual(r["box"], [TEXTS["IDS_ERRORS_SEEN"].replace("\n", "\\n")])
        self.assertEqual(r["text 1"], [TEXTS["IDS_CLOSE"]])
        self.assertEqual(r["exit"], ["6"])
        self.assertTrue(os.path.exists(os.path.join(out, "rec.exe")))

    def test_temp_mode_extracts_into_a_temporary_folder_removed_afterwards(self):
        code, output = self.run_setup("TempMode=Continue?,Setup\r\nSetupCode\r\nSetup=rec.exe\r\n", "-s1")
        self.assertEqual(code, wine_exit(1000), output)
        runs = sfxtest.recorded_runs(self.log)
        self.assertEqual(len(runs), 1, runs)
        folder = runs[0]["cwd"].rstrip("\\")
        self.assertRegex(folder.rsplit("\\", 1)[-1], r"^ZeltSFX\d+$")
        # The folder lives in the Wine prefix's drive C:.
        self.assertTrue(folder.upper().startswith("C:\\"), folder)
        unix = os.path.join(sfxtest.BUILD, "wineprefix", "drive_c", *folder[3:].split("\\"))
        self.assertTrue(os.path.isdir(os.path.dirname(unix)), unix)
        self.assertFalse(os.path.exists(unix), unix)


if __name__ == "__main__":
    sfxtest.main()
