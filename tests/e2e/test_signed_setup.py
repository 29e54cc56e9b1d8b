"""A setup.exe made by mksfx and then signed with Authenticode (osslsigncode,
a throwaway self-signed key made here with openssl) carries a signature and
still installs: the signature goes after the archive, and the stub finds the
archive's end record in front of it.

What the signature vouches for is all that is read: the file ends, for the
stub and for mksfx --list and --test, where the certificate table starts.
An archive with its own script written into the certificate's padding (its
length and the table's size grown to cover it, which osslsigncode still
verifies) is never extracted: the file was changed after signing, and the
run is refused with the damaged-archive exit code, as is a file whose table
is not the last thing in it or does not fit in it."""
import io
import os
import shutil
import struct
import subprocess
import unittest
import zipfile

import sfxtest

TEXTS = sfxtest.string_table()
EXIT_DAMAGED = 3


def mksfx(*args):
    return sfxtest.run_wine(os.path.join(sfxtest.BUILD, "bin", "mksfx.exe"), *args)


def security_entry(data):
    """The file position of the security entry of a program's data directory."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    return pe + 24 + (112 if magic == 0x20B else 96) + 4 * 8


def planted_archive():
    """An archive of another payload with a script of its own."""
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr("planted.txt", "not from the vendor\n")
        z.comment = b"Title=Planted\r\nOverwrite=1\r\n"
    data = archive.getvalue()
    return data + bytes(-len(data) % 8)


def hide_in_signature(signed):
    """The padding attack: the planted archive appended inside the
    certificate, whose length and the table's size grow to cover it."""
    data = bytearray(signed)
    entry = security_entry(data)
    offset, size = struct.unpack_from("<II", data, entry)
    planted = planted_archive()
    struct.pack_into("<I", data, offset, struct.unpack_from("<I", data, offset)[0] + len(planted))
    struct.pack_into("<I", data, entry + 4, size + len(planted))
    return bytes(data + planted)


def grow_table_only(signed):
    """The planted archive appended and covered by the table's size alone."""
    data = bytearray(signed)
    entry = security_entry(data)
    offset, size = struct.unpack_from("<II", data, entry)
    planted = planted_archive()
    struct.pack_into("<I", data, entry + 4, size + len(planted))
    return bytes(data + planted)


def append_after_table(signed):
    return signed + planted_archive()


def table_past_the_end(signed):
    data = bytearray(signed)
    entry = security_entry(data)
    offset, size = struct.unpack_from("<II", data, entry)
    struct.pack_into("<I", data, entry + 4, size + 8)
    return bytes(data)


@unittest.skipUnless(shutil.which("osslsigncode") and shutil.which("openssl"), "osslsigncode or openssl missing")
class SignedSetup(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        os.makedirs(os.path.join(self.payload, "bin"))
        with open(os.path.join(self.payload, "bin", "tool.dat"), "wb") as f:
            f.write(os.urandom(30000))
        with open(os.path.join(self.payload, "readme.txt"), "w") as f:
            f.write("signed setup\n" * 100)
        with open(self.path("script.txt"), "w") as f:
            f.write("Title=Signed setup\nOverwrite=1\n")
        self.exe = self.path("setup.exe")
        code, out = mksfx("--script", sfxtest.windows_path(self.path("script.txt")),
                          "-o", sfxtest.windows_path(self.exe), sfxtest.windows_path(self.payload))
        self.assertEqual(code, 0, out)

        self.key, self.cert = self.path("key.pem"), self.path("cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=Ostrel test signer", "-keyout", self.key, "-out", self.cert],
                       check=True, capture_output=True)
        self.signed = self.path("signed.exe")
        subprocess.run(["osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-n", "Ostrel test setup",
                        "-h", "sha256", "-in", self.exe, "-out", self.signed], check=True, capture_output=True)

    def verifies(self, exe):
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", exe],
                                capture_output=True, text=True)
        return "Signature verification: ok" in verify.stdout + verify.stderr

    def install(self, exe, name):
        out_dir, log = self.path(name + "-out"), self.path(name + ".log")
        code, output = sfxtest.run_wine(exe, "-s1", "-d" + sfxtest.windows_path(out_dir),
                                        "-l" + sfxtest.windows_path(log))
        return code, out_dir, (sfxtest.read_log_lines(log) if os.path.exists(log) else []), output

    def test_signed_and_unsigned_setup_extract(self):
        self.assertGreater(os.path.getsize(self.signed), os.path.getsize(self.exe))
        # The signature is there and covers the file as signed.
        self.assertTrue(self.verifies(self.signed))
        for exe in (self.exe, self.signed):
            with self.subTest(exe=os.path.basename(exe)):
                code, out_dir, _, output = self.install(exe, os.path.basename(exe))
                self.assertEqual(code, 0, output)
                sfxtest.assert_same_tree(self, self.payload, out_dir)
                code, out = mksfx("--test", sfxtest.windows_path(exe))
                self.assertEqual(code, 0, out)
        code, out = mksfx("--list", sfxtest.windows_path(self.signed))
        self.assertEqual(code, 0, out)
        self.assertIn("signed: the signature covers the first", out)
        self.assertIn("Title=Signed setup", out)

    def test_file_changed_after_signing_is_refused(self):
        with open(self.signed, "rb") as f:
            signed = f.read()
        cases = [
            ("padding", hide_in_signature, True),
            ("grown table", grow_table_only, False),
            ("appended", append_after_table, False),
            ("past the end", table_past_the_end, False),
        ]
        for name, change, still_verifies in cases:
            with self.subTest(change=name):
                exe = self.path(name.replace(" ", "-") + ".exe")
                with open(exe, "wb") as f:
                    f.write(change(signed))
                if still_verifies:
                    # What makes the padding attack work elsewhere: the
                    # signature still checks out.
                    self.assertTrue(self.verifies(exe))
                code, out_dir, lines, output = self.install(exe, name)
                self.assertEqual(code, EXIT_DAMAGED, output)
                self.assertEqual(lines, [TEXTS["IDS_CHANGED_AFTER_SIGNING"]])
                self.assertFalse(os.path.exists(out_dir))
                for mode in ("--test", "--list"):
                    code, out = mksfx(mode, sfxtest.windows_path(exe))
                    self.assertEqual(code, 1, out)
                    self.assertIn("changed after it was signed", out)
                    self.assertNotIn("Planted", out)


if __name__ == "__main__":
    sfxtest.main()
