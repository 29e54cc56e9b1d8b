"""Hand-off to an elevated copy: a destination the first instance may not
write into makes it start a copy of itself with the elevation switch, which
gets the destination, the setup parameters and the log file, publishes the
first instance's command line to the setup program, and which the first
instance waits for before it exits. A hidden run (-s1) starts no copy, since
the system would ask for consent in a window: it ends with exit code 1 and
says why in its log. Under Wine the "runas" start needs no prompt; an
immutable folder (chattr +i) denies the first instance's probe file."""
import io
import os
import shutil
import subprocess
import zipfile

import sfxtest

TEXTS = sfxtest.string_table()


def can_make_immutable(folder):
    return shutil.which("chattr") is not None and os.geteuid() == 0 and \
        subprocess.run(["chattr", "+i", folder], stderr=subprocess.DEVNULL).returncode == 0


class Elevation(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.denied = self.path("denied folder")
        os.makedirs(self.denied)
        if not can_make_immutable(self.denied):
            self.skipTest("needs root and chattr to deny a folder")

    def tearDown(self):
        subprocess.run(["chattr", "-i", self.denied], stderr=subprocess.DEVNULL)
        super().tearDown()

    def records(self, log):
        runs = []
        with open(log, encoding="utf-8") as f:
            for line in f.read().splitlines():
                if line == "run":
                    runs.append({"arg": []})
                elif "=" in line and runs:
                    key, _, value = line.partition("=")
                    if key == "arg":
                        runs[-1]["arg"].append(value)
                    else:
                        runs[-1][key] = value
        return runs

    def setup_exe(self):
        recorder = sfxtest.windows_path(os.path.join(sfxtest.BUILD, "bin", "record-args.exe"))
        # The copy may not write into the folder either (both run as the same
        # user here), so the archive holds only an entry for the folder itself.
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr(zipfile.ZipInfo("./"), b"")
            z.comment = ("Setup=%s\r\n" % recorder).encode("cp1252")
        exe = self.path("setup.exe")
        with open(exe, "wb") as f, open(sfxtest.stub_path(), "rb") as stub:
            f.write(stub.read() + archive.getvalue())
        return exe

    def run_recorded(self, exe, *switches):
        """Runs exe; the setup program's records and the run's exit code."""
        records = self.path("setup-run.log")
        os.environ["RECORDARGS_FILE"] = sfxtest.windows_path(records)
        try:
            code = sfxtest.run_unattended(exe, list(switches))
        finally:
            del os.environ["RECORDARGS_FILE"]
        return code, self.records(records) if os.path.exists(records) else []

    def test_denied_destination_is_handed_to_an_elevated_copy(self):
        dest = sfxtest.windows_path(self.denied)
        log = self.path("run.log")
        code, runs = self.run_recorded(self.setup_exe(), "-s2", "-d" + dest, "-spa b c",
                                       "-l" + sfxtest.windows_path(log))
        # The first instance records nothing of its own and exits after the copy.
        self.assertEqual(code, 0)
        self.assertEqual(len(runs), 1, runs)
        run = runs[0]
        self.assertEqual(run["arg"], ["a", "b", "c"])
        self.assertEqual(run["cwd"].rstrip("\\").lower(), dest.lower())
        # The setup program sees the first instance's command line, not the copy's.
        self.assertIn("-s2", run["env:sfxcmd"])
        self.assertNotIn("-el", run["env:sfxcmd"])
        self.assertTrue(run["env:sfxpar"].startswith("-s2"), run["env:sfxpar"])
        # Both instances wrote their start line to the one log file.
        start = TEXTS["IDS_EXTRACTING_TO"] % ('"%s"' % dest)
        self.assertEqual(sfxtest.read_log_lines(log).count(start), 2)

    def test_hidden_run_does_not_ask_for_rights(self):
        dest = sfxtest.windows_path(self.denied)
        log = self.path("run.log")
        code, runs = self.run_recorded(self.setup_exe(), "-s1", "-d" + dest, "-l" + sfxtest.windows_path(log))
        self.assertEqual(code, 1)
        self.assertEqual(runs, [])
        lines = sfxtest.read_log_lines(log)
        self.assertIn(TEXTS["IDS_NEED_ADMIN"], lines)
        self.assertIn(TEXTS["IDS_DESTINATION_NOT_ACCESSIBLE"] % dest, lines)


if __name__ == "__main__":
    sfxtest.main()
