"""Silent mode 1 with nobody at the screen: every way a run can go wrong ends
the program by itself, without a window, with the exit code the README
documents, and with the reason in the -l log: a member that cannot be
decoded, damaged data, a file that cannot be created, no archive at all, a
destination that needs rights the run does not have, a failed write and too
little space. A window that waited would keep the program from ending, which
sfxtest.run_unattended reports."""
import os
import re
import resource
import signal
import struct
import subprocess
import time
import zipfile
import zlib

import sfxtest

TEXTS = sfxtest.string_table()


def stored_entry(name, data, declared=None, method=0):
    """A stored member (or one marked with another method): its local record
    and a function that gives its central record at an offset. With declared,
    both records claim that many bytes through a ZIP64 field, however few the
    data are."""
    raw = name.encode()
    crc = zlib.crc32(data)
    if declared is None:
        sizes, extra, version = (len(data), len(data)), b"", 20
    else:
        sizes, version = (0xFFFFFFFF, 0xFFFFFFFF), 45
        extra = struct.pack("<HHQQ", 1, 16, declared, len(data))  # ZIP64: uncompressed, compressed
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, version, 0, method, 0, 0x21, crc, sizes[1], sizes[0],
                        len(raw), len(extra)) + raw + extra + data

    def central(offset):
        return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, version, version, 0, method, 0, 0x21, crc, sizes[1],
                           sizes[0], len(raw), len(extra), 0, 0, 0, 0, offset) + raw + extra
    return local, central


def write_archive(path, entries):
    body, directory = b"", b""
    for local, central in entries:
        directory += central(len(body))
        body += local
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + directory + end)


class HiddenRun(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.out = self.path("out")
        self.log = self.path("run.log")

    def setup_exe(self, name, members, damage=None):
        """A setup.exe of (name, data, compression) members; damage names a
        member whose stored CRC is made wrong."""
        archive = self.path(name + ".zip")
        with zipfile.ZipFile(archive, "w") as z:
            for member, data, method in members:
                z.writestr(member, data, compress_type=method)
        if damage is not None:
            data = dict((m, d) for m, d, _ in members)[damage]
            crc = struct.pack("<I", zlib.crc32(data))
            with open(archive, "rb") as f:
                raw = f.read()
            self.assertEqual(raw.count(crc), 2)  # the local and the central record
            with open(archive, "wb") as f:
                f.write(raw.replace(crc, struct.pack("<I", zlib.crc32(data) ^ 1)))
        exe = self.path(name + ".exe")
        sfxtest.append_to_stub(archive, exe)
        return exe

    def run_hidden(self, exe, *switches, dest=None, **run_options):
        dest = dest if dest is not None else self.out
        return sfxtest.run_unattended(exe, ["-s1", "-d" + sfxtest.windows_path(dest),
                                            "-l" + sfxtest.windows_path(self.log), *switches], **run_options)

    def present(self):
        return sorted(os.listdir(self.out)) if os.path.isdir(self.out) else []

    def test_failures_end_the_run_with_their_code(self):
        good = ("good.txt", b"GOOD " * 200, zipfile.ZIP_DEFLATED)
        after = ("after.txt", b"AFTER", zipfile.ZIP_STORED)
        blocker = self.path("a-file")
        open(blocker, "w").close()
        cases = [
            # (label, setup.exe, switches, destination, exit code, log line, files extracted)
            ("member that cannot be decoded",
             lambda: self.setup_exe("lzma", [good, ("bad.bin", b"BAD " * 500, zipfile.ZIP_LZMA), after]),
             [], None, 2, TEXTS["IDS_UNKNOWN_METHOD"] % "bad.bin", ["after.txt", "good.txt"]),
            ("damaged data",
             lambda: self.setup_exe("crc", [good, ("damaged.txt", b"DAMAGED " * 50, zipfile.ZIP_STORED), after],
                                    damage="damaged.txt"),
             [], None, 3, TEXTS["IDS_CRC_FAILED"] % "damaged.txt", ["after.txt", "good.txt"]),
            # A folder where a member's file goes, and -o+ so that nothing asks first.
            # The destination held that folder before the run, so the run is
            # all or nothing: after.txt is not put in place either.
            ("file that cannot be created",
             lambda: (os.makedirs(os.path.join(self.out, "good.txt")), self.setup_exe("plain", [good, after]))[1],
             ["-o+"], None, 9, TEXTS["IDS_CANNOT_CREATE"] % "good.txt", ["good.txt"]),
            ("no archive", sfxtest.stub_path, [], None, 3, TEXTS["IDS_ARCHIVE_DAMAGED"], []),
            # The folder cannot be made below a file: the run would want rights
            # it does not have, and does not ask the system for them.
            ("destination that needs rights", lambda: self.setup_exe("plain", [good, after]), [],
             os.path.join(blocker, "sub"), 1,
             TEXTS["IDS_DESTINATION_NOT_ACCESSIBLE"] % sfxtest.windows_path(os.path.join(blocker, "sub")), []),
        ]
        for label, make, switches, dest, code, line, files in cases:
            with self.subTest(label):
                sfxtest.shutil.rmtree(self.out, ignore_errors=True)
                if os.path.exists(self.log):
                    os.remove(self.log)
                exe = make()
                self.assertEqual(self.run_hidden(exe, *switches, dest=dest), code)
                lines = sfxtest.read_log_lines(self.log)
                self.assertIn(line, lines)
                self.assertEqual(self.present(), files)

    def test_write_failure_is_not_asked_about(self):
        # Files of the run may not grow beyond 256 KiB: the big member's
        # writes fail as on a full disk. The member is below the size from
        # which the output is reserved beforehand, so the failure comes from
        # a write, not from the reservation.
        exe = self.setup_exe("big", [("a.txt", b"A", zipfile.ZIP_STORED),
                                     ("big.bin", os.urandom(900 << 10), zipfile.ZIP_STORED),
                                     ("z.txt", b"Z", zipfile.ZIP_STORED)])
        # Without the limit the same run goes through.
        self.assertEqual(self.run_hidden(exe), 0)
        self.assertEqual(self.present(), ["a.txt", "big.bin", "z.txt"])
        sfxtest.shutil.rmtree(self.out)
        os.remove(self.log)

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # the write fails instead of the process
            resource.setrlimit(resource.RLIMIT_FSIZE, (256 << 10, 256 << 10))

        # The Wine server must not inherit the limit (it saves the registry
        # and backs mappings with files): a client started first, without
        # it, keeps the server up until the limited run is over.
        ready, done = self.path("server-up"), self.path("limited-run-over")
        # Each wait of the driver lasts 30 s at most: four of them outlast the run.
        keeper = subprocess.Popen([os.path.join(sfxtest.ROOT, "scripts", "wine-run"),
                                   os.path.join(sfxtest.BUILD, "bin", "sfx-driver.exe"),
                                   "C:\\windows\\system32\\hostname.exe", "--",
                                   "touch:" + sfxtest.windows_path(ready)]
                                  + ["waitfile:" + sfxtest.windows_path(done)] * 4,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT,
                                  env=dict(os.environ, OSTREL_BUILD_DIR=sfxtest.BUILD))
        try:
            for _ in range(600):
                if os.path.exists(ready) or keeper.poll() is not None:
                    break
                time.sleep(0.1)
            self.assertTrue(os.path.exists(ready), "the Wine client that keeps the server up did not start")
            code = self.run_hidden(exe, preexec_fn=limit_file_size)
        finally:
            open(done, "w").close()
            keeper.wait(timeout=120)
        self.assertEqual(code, 5)
        lines = sfxtest.read_log_lines(self.log)
        written = [line for line in lines if re.fullmatch(re.escape(TEXTS["IDS_WRITE_ERROR"]).replace("%s", ".*"),
                                                            line)]
        self.assertEqual(len(written), 1, lines)
        # The run stopped at the member; its temporary file is gone.
        self.assertEqual(self.present(), ["a.txt"])

    def test_too_little_space_is_not_asked_about(self):
        # A member that declares far more bytes than any volume has: the
        # check before the first write finds too little room. Deflate64, whose
        # output its packed size does not bound (a stored member's would be).
        archive = self.path("huge.zip")
        write_archive(archive, [stored_entry("a.txt", b"small"),
                                stored_entry("huge.bin", b"tiny", declared=1 << 60, method=9)])
        exe = self.path("huge.exe")
        sfxtest.append_to_stub(archive, exe)
        self.assertEqual(self.run_hidden(exe), 5)
        lines = sfxtest.read_log_lines(self.log)
        pattern = re.escape(TEXTS["IDS_NO_SPACE"]).replace("%s", "(.*)")
        found = [re.fullmatch(pattern, line) for line in lines]
        found = [m.groups() for m in found if m]
        self.assertEqual(len(found), 1, lines)
        folder, needed, free = found[0]
        self.assertEqual(folder, sfxtest.windows_path(self.out))
        self.assertEqual(int(needed), (1 << 60) + len(b"small"))
        self.assertLess(int(free), int(needed))
        # Nothing was written, not even the small member.
        self.assertEqual(self.present(), [])

    def test_hidden_run_makes_no_window_and_loads_no_display(self):
        """A hidden run shows nothing, so it makes no window at all: no text
        pane (a browser that would parse the author's HTML for nobody) and no
        dialog with its log, which is most of what a program with windows
        spends starting. Nor does it load what only windows need: the common
        controls (whose start-up themes their classes), the display driver
        and the theme, which a COM apartment's hidden window would bring up
        too. Wine's loader reports which libraries the program loaded; the
        interactive run of the same program shows that the check sees each of
        them when it is loaded."""
        exe = self.path("pane.exe")
        payload = self.path("payload")
        os.makedirs(payload)
        with open(os.path.join(payload, "a.txt"), "w") as f:
            f.write("a")
        sfxtest.pack(payload, exe, script="Title=Pannello\r\nText\r\n{\r\n<b>Benvenuti</b>\r\n}\r\n"
                                          "License\r\n{\r\nLicenza d'uso\r\n}\r\n")
        driver = os.path.join(sfxtest.BUILD, "bin", "sfx-driver.exe")
        watched = {"ieframe.dll": "the browser of the text pane", "riched20.dll": "the log",
                   "comctl32.dll": "the common controls", "winex11.drv": "the display driver",
                   "uxtheme.dll": "the theme"}

        def loaded_by_program(args, steps):
            _, output = sfxtest.run_wine(driver, exe, *args, "--", *steps,
                                         extra_env={"OSTREL_WINEDEBUG": "+pid,+loaddll"})
            self.assertIn("exit: ", output)
            # Lines are "<pid>:<thread>:trace:loaddll:... Loaded L"<path>" ...":
            # the program's are those of the process that loaded pane.exe.
            loads = re.findall(r'^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\S+ Loaded L"([^"]*)"', output,
                               re.MULTILINE | re.IGNORECASE)
            program = [pid for pid, path in loads if path.lower().endswith("\\pane.exe")]
            self.assertTrue(program, output[-2000:])
            return {path.lower().rsplit("\\", 1)[-1] for pid, path in loads if pid == program[0]}

        dest = "-d" + sfxtest.windows_path(self.out)
        hidden = loaded_by_program(["-s1", dest], ["exit"])
        self.assertEqual(self.present(), ["a.txt"])
        shown = loaded_by_program([dest], ["wait:Licenza", "escape", "exit"])
        for library, what in watched.items():
            with self.subTest(what):
                self.assertNotIn(library, hidden)
                self.assertIn(library, shown)


if __name__ == "__main__":
    sfxtest.main()
