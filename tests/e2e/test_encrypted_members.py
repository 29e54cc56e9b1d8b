"""Encrypted members made by Info-ZIP (`zip -P`, with data descriptors) and by
7z (ZipCrypto, without), stored and deflated, with an empty member: the
password from -p or from the password dialog, asked once for all members; a
wrong password, a wrong password that passes the one-byte header check, a
cancelled dialog, an empty entry and a password longer than 127 characters.

AES members: 7z's (-mem=AES128/192/256), those of our own generator
(tests/fixtures/make_aes_archives.py: vendor versions 1 and 2, the three
strengths, Stored and Deflate) and the libarchive corpus's, with -p and from
the dialog; a wrong password, a damaged authentication code and damaged
ciphertext, each with its exit code and nothing wrong left in place."""
import os
import random
import struct
import subprocess
import sys
import zipfile

import sfxtest

CAPTION = "Archivio auto-estraente Ostrel"
PASSWORD_CAPTION = "Inserzione parola chiave"
IDOK, IDCANCEL = 1, 2
PASSWORD_EDIT, PASSWORD_NAME = 101, 102
PASSWORD = "Segreto-42"
WRONG_PASSWORD_LINE = "La Parola chiave specificata è errata."

MAKERS = {
    "zip-stored": lambda pw: ["zip", "-q", "-r", "-X", "-0", "-P", pw],
    "zip-deflate": lambda pw: ["zip", "-q", "-r", "-X", "-P", pw],
    "7z-stored": lambda pw: ["7z", "a", "-tzip", "-bd", "-bso0", "-mx0", "-mem=ZipCrypto", "-p" + pw],
    "7z-deflate": lambda pw: ["7z", "a", "-tzip", "-bd", "-bso0", "-mm=Deflate", "-mem=ZipCrypto", "-p" + pw],
}


def make_payload(root):
    random.seed(7)
    os.makedirs(os.path.join(root, "sub"))
    # Larger than two input blocks, so decryption runs on across refills.
    with open(os.path.join(root, "random.bin"), "wb") as f:
        f.write(bytes(random.getrandbits(8) for _ in range(30000)))
    with open(os.path.join(root, "sub", "text.txt"), "w", newline="\r\n") as f:
        f.write("Cifrato ma leggibile\n" * 800)
    open(os.path.join(root, "empty.txt"), "w").close()


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


TABLE = crc_table()


def header_passes(password, header, check):
    """The cipher's header check, written again here from the algorithm."""
    k0, k1, k2 = 0x12345678, 0x23456789, 0x34567890

    def update(b):
        nonlocal k0, k1, k2
        k0 = TABLE[(k0 ^ b) & 0xFF] ^ (k0 >> 8)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = TABLE[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8)

    for b in password.encode("ascii"):
        update(b)
    plain = 0
    for c in header:
        t = (k2 & 0xFFFF) | 2
        plain = c ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        update(plain)
    return plain == check


def encryption_headers(archive):
    """{name: (12 header bytes, check byte)} of every encrypted file member."""
    result = {}
    with open(archive, "rb") as f:
        data = f.read()
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            if info.is_dir() or not info.flag_bits & 1:
                continue
            at = info.header_offset
            flags, dos_time, crc = struct.unpack("<H2xH2xI", data[at + 6:at + 18])
            name_length, extra_length = struct.unpack("<HH", data[at + 26:at + 30])
            start = at + 30 + name_length + extra_length
            check = dos_time >> 8 if flags & 8 else crc >> 24
            result[info.filename] = (data[start:start + 12], check)
    return result


AES_MAKERS = {
    "7z-aes128-stored": lambda pw: ["7z", "a", "-tzip", "-bd", "-bso0", "-mx0", "-mem=AES128", "-p" + pw],
    "7z-aes192": lambda pw: ["7z", "a", "-tzip", "-bd", "-bso0", "-mem=AES192", "-p" + pw],
    "7z-aes256": lambda pw: ["7z", "a", "-tzip", "-bd", "-bso0", "-mem=AES256", "-p" + pw],
}
CORPUS = os.path.join(sfxtest.ROOT, "tests", "corpus", "libarchive")
AES_CORPUS = ["test_read_format_zip_winzip_aes128.zip", "test_read_format_zip_winzip_aes256.zip",
              "test_read_format_zip_winzip_aes256_stored.zip"]


def generate_aes_archives(folder, password=PASSWORD):
    """The generator's archives in folder; returns their names (plain/ holds
    the members' contents)."""
    out = subprocess.run([sys.executable, os.path.join(sfxtest.ROOT, "tests", "fixtures", "make_aes_archives.py"),
                          folder, password], check=True, stdout=subprocess.PIPE)
    return out.stdout.decode().split()


class EncryptedMembers(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        make_payload(self.payload)

    def build(self, maker, password=PASSWORD):
        archive = self.path(maker + ".zip")
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run(MAKERS[maker](password) + [archive, "."], cwd=self.payload, check=True)
        exe = self.path(maker + ".exe")
        sfxtest.append_to_stub(archive, exe)
        return archive, exe

    def files_in(self, out):
        return {e for e in sfxtest.tree(out) if not e.endswith("/")} if os.path.isdir(out) else set()

    def test_right_password_from_the_switch(self):
        for maker in MAKERS:
            with self.subTest(maker=maker):
                archive, exe = self.build(maker)
                with zipfile.ZipFile(archive) as z:
                    members = [i for i in z.infolist() if not i.is_dir()]
                    # Info-ZIP writes data descriptors, 7z does not: both check bytes are met.
                    self.assertTrue(all(i.flag_bits & 1 for i in members))
                    descriptors = {bool(i.flag_bits & 8) for i in members}
                    self.assertEqual(descriptors, {maker.startswith("zip")})
                    self.assertEqual(z.getinfo("empty.txt").compress_size, 12)
                out = self.path("out-" + maker)
                code, log = sfxtest.run_wine(exe, "-s1", "-p" + PASSWORD, "-d" + sfxtest.windows_path(out))
                self.assertEqual(code, 0, log)
                sfxtest.assert_same_tree(self, self.payload, out)

    def test_wrong_password_fails_every_member(self):
        archive, exe = self.build("zip-deflate")
        encrypted = len(encryption_headers(archive))
        # Sure to fail each member's check, so every member is refused by its header.
        wrong = next(p for p in ("wrong%d" % i for i in range(1000))
                     if not any(header_passes(p, h, c) for h, c in encryption_headers(archive).values()))
        # From the dialog it is asked for once; every later member fails without one.
        answers = {
            "switch": (["-p" + wrong], []),
            "dialog": ([], ["wait:" + PASSWORD_CAPTION, "set:%d=%s" % (PASSWORD_EDIT, wrong),
                            "click:%d" % IDOK]),
        }
        for source, (switches, steps) in answers.items():
            with self.subTest(source=source):
                out = self.path("out-" + source)
                log = self.path("run-%s.log" % source)
                # A hidden run ends without a summary box: the log file has the lines.
                r = sfxtest.drive(exe, ["-s1", "-d" + sfxtest.windows_path(out), "-l" + sfxtest.windows_path(log)]
                                  + switches, steps + ["exit"])
                self.assertEqual(r["exit"], ["1"])
                self.assertEqual(sfxtest.read_log_lines(log).count(WRONG_PASSWORD_LINE), encrypted)
                self.assertEqual(self.files_in(out), set())

    def test_wrong_password_that_passes_the_header_check(self):
        for maker in ("zip-stored", "7z-deflate"):
            with self.subTest(maker=maker):
                archive, exe = self.build(maker)
                header, check = encryption_headers(archive)["random.bin"]
                colliding = next(p for p in ("p%d" % i for i in range(100000)) if header_passes(p, header, check))
                out = self.path("out-" + maker)
                log = self.path("run-%s.log" % maker)
                code = sfxtest.run_unattended(exe, ["-s1", "-p" + colliding, "-d" + sfxtest.windows_path(out),
                                                    "-l" + sfxtest.windows_path(log)])
                self.assertNotEqual(code, 0)
                # Decoded with the wrong keys: caught, never left on disk.
                self.assertNotIn("random.bin", self.files_in(out))
                self.assertTrue(any("random.bin" in line for line in sfxtest.read_log_lines(log)))

    def test_password_from_the_dialog_asked_once(self):
        # Silent or started from the start dialog's button, the prompt is the same.
        runs = {"zip-deflate": (["-s1"], []),
                "7z-stored": ([], ["wait:" + CAPTION, "click:%d" % IDOK])}
        for maker, (switches, start) in runs.items():
            with self.subTest(maker=maker):
                _, exe = self.build(maker)
                out = self.path("out-" + maker)
                # A second dialog would be left unanswered and the run would not end.
                r = sfxtest.drive(exe, switches + ["-d" + sfxtest.windows_path(out)],
                                  start + ["wait:" + PASSWORD_CAPTION, "text:%d" % PASSWORD_NAME,
                                           "set:%d=%s" % (PASSWORD_EDIT, PASSWORD), "click:%d" % IDOK, "exit"])
                self.assertEqual(r["exit"], ["0"])
                self.assertIn(r["text 102"][0], {"random.bin", "empty.txt", "sub\\text.txt"})
                sfxtest.assert_same_tree(self, self.payload, out)

    def test_cancelled_dialog_stops_the_run(self):
        _, exe = self.build("7z-deflate")
        out = self.path("out")
        r = sfxtest.drive(exe, ["-s1", "-d" + sfxtest.windows_path(out)],
                          ["wait:" + PASSWORD_CAPTION, "click:%d" % IDCANCEL, "exit"])
        self.assertEqual(r["exit"], ["255"])
        self.assertEqual(self.files_in(out), set())

    def test_empty_entry_is_no_password(self):
        _, exe = self.build("zip-stored")
        out = self.path("out")
        r = sfxtest.drive(exe, ["-s1", "-d" + sfxtest.windows_path(out)],
                          ["wait:" + PASSWORD_CAPTION, "click:%d" % IDOK, "exit"])
        # Nothing was extracted: a warning, not success.
        self.assertEqual(r["exit"], ["1"])
        self.assertEqual(self.files_in(out), set())

    def test_password_longer_than_127_characters(self):
        long_password = "".join(random.Random(3).choice("abcdefghijklmnopqrstuvwxyz0123456789")
                                for _ in range(200))
        # The archive's password is what the program keeps of the long one.
        _, exe = self.build("7z-deflate", long_password[:127])
        for source in ("switch", "dialog"):
            with self.subTest(source=source):
                out = self.path("out-" + source)
                if source == "switch":
                    # A password given on the command line is never cut short
                    # silently: one the program cannot keep whole is refused.
                    code, log = sfxtest.run_wine(exe, "-s1", "-p" + long_password, "-d" + sfxtest.windows_path(out))
                    self.assertEqual(code, 2, log)
                    self.assertFalse(os.path.exists(out) and os.listdir(out))
                    continue
                else:
                    r = sfxtest.drive(exe, ["-s1", "-d" + sfxtest.windows_path(out)],
                                      ["wait:" + PASSWORD_CAPTION, "set:%d=%s" % (PASSWORD_EDIT, long_password),
                                       "click:%d" % IDOK, "exit"])
                    self.assertEqual(r["exit"], ["0"])
                sfxtest.assert_same_tree(self, self.payload, out)


class AesMembers(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        make_payload(self.payload)
        self.generated = self.path("generated")
        self.generated_names = generate_aes_archives(self.generated)

    def exe_for(self, archive, name):
        exe = self.path(name + ".exe")
        sfxtest.append_to_stub(archive, exe)
        return exe

    def made_by_7z(self, maker):
        archive = self.path(maker + ".zip")
        subprocess.run(AES_MAKERS[maker](PASSWORD) + [archive, "."], cwd=self.payload, check=True)
        with zipfile.ZipFile(archive) as z:
            self.assertTrue(all(i.compress_type == 99 for i in z.infolist() if not i.is_dir()))
        return archive

    def reference_of(self, archive, password):
        """What 7z extracts from archive: the tree to compare with."""
        ref = self.path("ref-" + os.path.basename(archive))
        subprocess.run(["7z", "x", "-y", "-bd", "-bso0", "-p" + password, "-o" + ref, archive], check=True)
        return ref

    def test_every_writer_with_the_switch(self):
        archives = [(self.made_by_7z(m), PASSWORD, self.payload) for m in AES_MAKERS]
        archives += [(os.path.join(self.generated, n), PASSWORD, os.path.join(self.generated, "plain"))
                     for n in self.generated_names if n.startswith("ae")]
        archives += [(os.path.join(CORPUS, n), "password", None) for n in AES_CORPUS]
        for archive, password, expected in archives:
            name = os.path.splitext(os.path.basename(archive))[0]
            with self.subTest(archive=name):
                exe = self.exe_for(archive, name)
                out = self.path("out-" + name)
                code, log = sfxtest.run_wine(exe, "-s1", "-p" + password, "-d" + sfxtest.windows_path(out))
                self.assertEqual(code, 0, log)
                sfxtest.assert_same_tree(self, expected or self.reference_of(archive, password), out)

    def test_password_from_the_dialog(self):
        # One AES archive asks once; the answer serves every member.
        stored_corpus = os.path.join(CORPUS, AES_CORPUS[2])
        for name, archive, password, expected in (
                ("7z", self.made_by_7z("7z-aes256"), PASSWORD, self.payload),
                ("ae1", os.path.join(self.generated, "ae1-aes128-stored.zip"), PASSWORD,
                 os.path.join(self.generated, "plain")),
                ("corpus", stored_corpus, "password", self.reference_of(stored_corpus, "password"))):
            with self.subTest(archive=name):
                exe = self.exe_for(archive, "dialog-" + name)
                out = self.path("out-dialog-" + name)
                r = sfxtest.drive(exe, ["-s1", "-d" + sfxtest.windows_path(out)],
                                  ["wait:" + PASSWORD_CAPTION, "set:%d=%s" % (PASSWORD_EDIT, password),
                                   "click:%d" % IDOK, "exit"])
                self.assertEqual(r["exit"], ["0"])
                sfxtest.assert_same_tree(self, expected, out)

    def test_wrong_password_and_damage(self):
        texts = sfxtest.string_table()
        damaged_line = texts["IDS_CRC_FAILED_ENCRYPTED"].replace("%s", "noise.bin")
        precious = b"the file a damaged member would replace\n"
        cases = {
            # The verifier refuses each of the four members: nothing is written.
            "wrong-password": ("ae2-aes256-deflate.zip", "Segreto-43", 1, WRONG_PASSWORD_LINE, set()),
            # A damaged member: the destination held noise.bin before the run,
            # so the run is all or nothing and the good members are not put
            # in place either.
            "bad-code": ("bad-code.zip", PASSWORD, 3, damaged_line, set()),
            "bad-data": ("bad-data.zip", PASSWORD, 3, damaged_line, set()),
        }
        for case, (archive, password, exit_code, line, written) in cases.items():
            with self.subTest(case=case):
                exe = self.exe_for(os.path.join(self.generated, archive), case)
                out = self.path("out-" + case)
                os.makedirs(out)
                with open(os.path.join(out, "noise.bin"), "wb") as f:
                    f.write(precious)
                log = self.path(case + ".log")
                # -o+ replaces without asking: only the member's checks stand
                # between it and the file already there.
                code = sfxtest.run_unattended(exe, ["-s1", "-o+", "-p" + password, "-d" + sfxtest.windows_path(out),
                                                    "-l" + sfxtest.windows_path(log)])
                self.assertEqual(code, exit_code)
                self.assertIn(line, sfxtest.read_log_lines(log))
                with open(os.path.join(out, "noise.bin"), "rb") as f:
                    self.assertEqual(f.read(), precious)
                files = {e for e in sfxtest.tree(out) if not e.endswith("/")}
                self.assertEqual(files, written | {"noise.bin"})


if __name__ == "__main__":
    sfxtest.main()
