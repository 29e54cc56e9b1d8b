"""Hand-off to an elevated copy: a destination the first instance may not
write into makes it start a copy of itself with the elevation switch, which
gets the destination, the setup parameters and the log file, publishes the
first instance's command line to the setup program, and which the first
instance waits for before it exits. A hidden run (-s1) starts no copy, since
the system would ask for consent in a window: it ends with exit code 1 and
says why in its log. Under Wine the "runas" start needs no prompt; an
immutable folder (chattr +i) denies the first instance's probe file.

The hand-off block travels in an unnamed mapping that the copy duplicates out
of the process named on its -el switch, which must be the copy's parent; with
it come the first instance's handles of the program's file, which the copy
reads instead of its own path, and of the log file, which the copy appends to
instead of opening a path with administrator rights. handoff-parent plays
that process (or one that plants an object in the way, or that names itself
from behind another process) to show what the copy accepts."""
import io
import os
import shutil
import subprocess
import zipfile

import sfxtest

TEXTS = sfxtest.string_table()
HANDOFF_REFUSED_EXIT = 10


def recorder_setup_exe(exe, script_extra=""):
    """A setup.exe whose archive holds only an entry for the destination
    itself and whose script starts record-args."""
    recorder = sfxtest.windows_path(os.path.join(sfxtest.BUILD, "bin", "record-args.exe"))
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr(zipfile.ZipInfo("./"), b"")
        z.comment = ("%sSetup=%s\r\n" % (script_extra, recorder)).encode("cp1252")
    with open(exe, "wb") as f, open(sfxtest.stub_path(), "rb") as stub:
        f.write(stub.read() + archive.getvalue())
    return exe


def handoff_parent(*args, env=None):
    """Runs handoff-parent under Wine; the exit code of the program it started."""
    tool = os.path.join(sfxtest.BUILD, "bin", "handoff-parent.exe")
    saved = dict(os.environ)
    os.environ.update(env or {})
    try:
        code, output = sfxtest.run_wine(tool, *args)
    finally:
        os.environ.clear()
        os.environ.update(saved)
    if code in (251, 252, 253, 254):
        raise AssertionError("handoff-parent failed (%d):\n%s" % (code, output))
    return code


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

    def setup_exe(self, script_extra=""):
        # The copy may not write into the folder either (both run as the same
        # user here), so the archive holds only an entry for the folder itself.
        return recorder_setup_exe(self.path("setup.exe"), script_extra)

    def run_recorded(self, exe, *switches, setup_exit=None, expect_runs=1, **run_options):
        """Runs exe; the setup program's records (once expect_runs of them
        are complete: the script may not wait for the program) and the
        run's exit code."""
        log = self.path("setup-run.log")
        os.environ["RECORDARGS_FILE"] = sfxtest.windows_path(log)
        if setup_exit is not None:
            os.environ["RECORDARGS_EXIT"] = str(setup_exit)
        try:
            code = sfxtest.run_unattended(exe, list(switches), **run_options)
        finally:
            del os.environ["RECORDARGS_FILE"]
            os.environ.pop("RECORDARGS_EXIT", None)
        runs = sfxtest.wait_for_recorded_runs(log, expect_runs) if expect_runs else sfxtest.recorded_runs(log)
        return code, runs

    def test_denied_destination_is_handed_to_an_elevated_copy(self):
        dest = sfxtest.windows_path(self.denied)
        log = self.path("run.log")
        code, runs = self.run_recorded(self.setup_exe(), "-s2", "-d" + dest, "-spa b c", "-psecret word",
                                       "-l" + sfxtest.windows_path(log))
        # The first instance records nothing of its own and exits after the copy.
        self.assertEqual(code, 0)
        self.assertEqual(len(runs), 1, runs)
        run = runs[0]
        self.assertEqual(run["arg"], ["a", "b", "c"])
        self.assertEqual(run["cwd"].rstrip("\\").lower(), dest.lower())
        # The setup program sees the first instance's command line, not the copy's.
        self.assertIn("-s2", run["env"]["sfxcmd"])
        self.assertNotIn("-el", run["env"]["sfxcmd"])
        self.assertTrue(run["env"]["sfxpar"].startswith("-s2"), run["env"]["sfxpar"])
        # The password reached neither variable (nor the copy's command line).
        for name in ("sfxcmd", "sfxpar"):
            self.assertNotIn("secret", run["env"][name])
            # No -p switch (a temporary folder's name may well hold "-p").
            switches = [token.strip('"') for token in run["env"][name].split()]
            self.assertFalse([t for t in switches if t.startswith("-p")], run["env"][name])
        # Both instances wrote their start line to the one log file.
        start = TEXTS["IDS_EXTRACTING_TO"] % ('"%s"' % dest)
        self.assertEqual(sfxtest.read_log_lines(log).count(start), 2)

    def test_hidden_run_does_not_ask_for_rights(self):
        dest = sfxtest.windows_path(self.denied)
        log = self.path("run.log")
        code, runs = self.run_recorded(self.setup_exe(), "-s1", "-d" + dest, "-l" + sfxtest.windows_path(log),
                                       expect_runs=0)
        self.assertEqual(code, 1)
        self.assertEqual(runs, [])
        lines = sfxtest.read_log_lines(log)
        self.assertIn(TEXTS["IDS_NEED_ADMIN"], lines)
        self.assertIn(TEXTS["IDS_DESTINATION_NOT_ACCESSIBLE"] % dest, lines)


    def test_relative_destination_means_the_start_folder(self):
        # Started in the folder that holds the denied one; the copy starts
        # elsewhere and must still extract into the same folder, not below it.
        code, runs = self.run_recorded(self.setup_exe(), "-s2", "-ddenied folder", cwd=self.work)
        self.assertEqual(code, 0)
        self.assertEqual(len(runs), 1, runs)
        self.assertEqual(runs[0]["cwd"].rstrip("\\").lower(), sfxtest.windows_path(self.denied).lower())

    def test_handed_over_run_ends_with_the_copys_exit_code(self):
        # SetupCode: the copy ends with 1000 + the setup program's code.
        dest = sfxtest.windows_path(self.denied)
        code, runs = self.run_recorded(self.setup_exe("SetupCode\r\n"), "-s2", "-d" + dest, setup_exit=3)
        self.assertEqual(len(runs), 1, runs)
        self.assertEqual(code, 1003)

    def test_planted_object_of_the_old_name_changes_nothing(self):
        dest = sfxtest.windows_path(self.denied)
        log = self.path("setup-run.log")
        code = handoff_parent("plant", self.setup_exe(), "-s2", "-d" + dest,
                              env={"RECORDARGS_FILE": sfxtest.windows_path(log)})
        self.assertEqual(code, 0)
        runs = sfxtest.wait_for_recorded_runs(log, 1)
        self.assertEqual(len(runs), 1, runs)
        self.assertEqual(runs[0]["cwd"].rstrip("\\").lower(), dest.lower())
        self.assertNotIn("planted", runs[0]["env"]["sfxcmd"])
        self.assertIn("-d" + dest, runs[0]["env"]["sfxcmd"])


class HandoffBlock(sfxtest.SfxTestCase):
    """The elevated copy started by a stand-in first instance: what it takes
    from a block and what it refuses. Neither needs a denied folder."""

    def test_copy_refuses_what_it_cannot_use(self):
        exe = recorder_setup_exe(self.path("setup.exe"))
        out = self.path("out")
        os.makedirs(out)
        for kind in ("badhandle", "badpid", "small", "version", "grandchild", None):
            with self.subTest(kind=kind):
                log = self.path("run-%s.log" % kind)
                recorded = self.path("setup-%s.log" % kind)
                switches = [exe, "-s1", "-d" + sfxtest.windows_path(out), "-l" + sfxtest.windows_path(log)]
                env = {"RECORDARGS_FILE": sfxtest.windows_path(recorded)}
                if kind is None:  # a bare -el names no first instance at all
                    os.environ.update(env)
                    try:
                        code, _ = sfxtest.run_wine(exe, *switches[1:], "-el")
                    finally:
                        del os.environ["RECORDARGS_FILE"]
                else:
                    code = handoff_parent("block", kind, *switches, env=env)
                self.assertEqual(code, HANDOFF_REFUSED_EXIT)
                # The copy has no log file but a handed one: a path on its
                # command line is never opened with its rights.
                self.assertFalse(os.path.exists(log))
                self.assertEqual(sfxtest.recorded_runs(recorded), [])
                self.assertEqual(os.listdir(out), [])

    def test_destination_and_password_come_from_the_block(self):
        # The longest password the program holds, only in the block; the
        # member cannot be read without it.
        password = ("pass \"w0rd " * 20)[:127]
        payload = self.path("payload")
        os.makedirs(payload)
        with open(os.path.join(payload, "secret.txt"), "wb") as f:
            f.write(b"only with the password\n" * 100)
        archive = self.path("enc.zip")
        subprocess.run(["zip", "-q", "-X", "-P", password, archive, "secret.txt"], cwd=payload, check=True)
        exe = self.path("enc.exe")
        sfxtest.append_to_stub(archive, exe)
        out = self.path("out dir")
        code = handoff_parent("block", "good", exe, "-s1", env={
            "HANDOFF_DEST": sfxtest.windows_path(out), "HANDOFF_PASSWORD": password,
            "HANDOFF_CMDLINE": "setup.exe -s2"})
        self.assertEqual(code, 0)
        sfxtest.assert_same_tree(self, payload, out)


    def test_copy_reads_the_file_the_first_instance_opened(self):
        # The first instance's file holds the genuine payload; the file the
        # copy is started from (what its path names now) another one.
        genuine, planted = self.path("genuine"), self.path("planted")
        for folder, text in ((genuine, b"the vendor's file\n"), (planted, b"a planted file\n")):
            os.makedirs(folder)
            with open(os.path.join(folder, os.path.basename(folder) + ".txt"), "wb") as f:
                f.write(text * 40)
        sfxtest.pack(genuine, self.path("setup.exe"), script="Title=Genuine\n")
        sfxtest.pack(planted, self.path("replaced.exe"), script="Title=Planted\n")
        out = self.path("out")
        code = handoff_parent("block", "good", self.path("replaced.exe"), "-s1", env={
            "HANDOFF_DEST": sfxtest.windows_path(out), "HANDOFF_IMAGE": sfxtest.windows_path(self.path("setup.exe"))})
        self.assertEqual(code, 0)
        sfxtest.assert_same_tree(self, genuine, out)

    def test_copy_logs_through_the_handed_file(self):
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr(zipfile.ZipInfo("./"), b"")
        exe = self.path("plain.exe")
        with open(exe, "wb") as f, open(sfxtest.stub_path(), "rb") as stub:
            f.write(stub.read() + archive.getvalue())
        dest = sfxtest.windows_path(self.path("out"))
        handed, named = self.path("handed.log"), self.path("named.log")
        code = handoff_parent("block", "good", exe, "-s1", "-l" + sfxtest.windows_path(named), env={
            "HANDOFF_DEST": dest, "HANDOFF_LOG": sfxtest.windows_path(handed)})
        self.assertEqual(code, 0)
        self.assertEqual(sfxtest.read_log_lines(handed), [TEXTS["IDS_EXTRACTING_TO"] % dest])
        self.assertFalse(os.path.exists(named))

    def test_long_destination_reaches_the_copy_whole(self):
        # Longer than the switch reader's tokens once held (1021 characters
        # after "-d"): the copy logs the destination it got from the block.
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr(zipfile.ZipInfo("./"), b"")
        exe = self.path("plain.exe")
        with open(exe, "wb") as f, open(sfxtest.stub_path(), "rb") as stub:
            f.write(stub.read() + archive.getvalue())
        for length in (1021, 1022, 2047):
            with self.subTest(length=length):
                dest = sfxtest.windows_path(self.path("long%d" % length))
                while len(dest) < length:
                    dest += "\\" + "d" * min(100, length - len(dest) - 1)
                self.assertEqual(len(dest), length)
                log = self.path("run%d.log" % length)
                code = handoff_parent("block", "good", exe, "-s1",
                                      env={"HANDOFF_DEST": dest, "HANDOFF_LOG": sfxtest.windows_path(log)})
                self.assertEqual(code, 0)
                self.assertEqual(sfxtest.read_log_lines(log), [TEXTS["IDS_EXTRACTING_TO"] % dest])
                self.assertTrue(os.path.isdir(os.path.join(self.work, *dest[len(sfxtest.windows_path(self.work)) + 1:].split("\\"))))


class PasswordVariables(sfxtest.SfxTestCase):
    """What a setup program sees of the command line, with and without -p."""

    def test_password_is_left_out_of_sfxcmd_and_sfxpar(self):
        exe = recorder_setup_exe(self.path("setup.exe"))
        out = sfxtest.windows_path(self.path("out"))
        cases = [
            (["-s1", "-d" + out, "-spx"], "-s1 -d%s -spx" % out),
            (["-s1", "-psecret", "-d" + out, "-spx"], "-s1 -d%s -spx" % out),
            (["-s1", "-d" + out, "-pse cret"], "-s1 -d%s" % out),
        ]
        for switches, par in cases:
            with self.subTest(switches=switches):
                log = self.path("setup-run.log")
                if os.path.exists(log):
                    os.remove(log)
                os.environ["RECORDARGS_FILE"] = sfxtest.windows_path(log)
                try:
                    self.assertEqual(sfxtest.run_unattended(exe, switches), 0)
                finally:
                    del os.environ["RECORDARGS_FILE"]
                runs = sfxtest.wait_for_recorded_runs(log, 1)
                self.assertEqual(len(runs), 1, runs)
                self.assertEqual(runs[0]["env"]["sfxpar"], par)
                self.assertTrue(runs[0]["env"]["sfxcmd"].endswith(" " + par), runs[0]["env"]["sfxcmd"])
                self.assertNotIn("secret", runs[0]["env"]["sfxcmd"])


class SwitchLimits(sfxtest.SfxTestCase):
    """A -d or -p value the program cannot hold whole is refused, not cut."""

    def test_too_long_values_are_refused(self):
        exe = recorder_setup_exe(self.path("setup.exe"))
        out = self.path("out")
        os.makedirs(out)
        cases = [
            ("-p" + "x" * 128, TEXTS["IDS_PASSWORD_TOO_LONG"] % 127),
            ("-p" + "x" * 600, TEXTS["IDS_PASSWORD_TOO_LONG"] % 127),
            ("-d" + sfxtest.windows_path(out) + "\\" + "y" * 2100, TEXTS["IDS_DESTINATION_TOO_LONG"] % 2047),
        ]
        for switch, message in cases:
            with self.subTest(switch=switch[:12], length=len(switch) - 2):
                log = self.path("run.log")
                if os.path.exists(log):
                    os.remove(log)
                code = sfxtest.run_unattended(exe, ["-s1", "-d" + sfxtest.windows_path(out), switch,
                                                    "-l" + sfxtest.windows_path(log)])
                self.assertEqual(code, 2)
                self.assertEqual(sfxtest.read_log_lines(log), [message])
                self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    sfxtest.main()
