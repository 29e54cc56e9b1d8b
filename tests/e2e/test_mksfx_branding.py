"""mksfx --icon and the version options, as Windows reads the result: the
version numbers and strings come back through the system's version API, the
icon group through ExtractIconExW and LoadImageW (tests/tools/read-version),
the setup.exe still extracts, and it signs and verifies afterwards. The stub
alone shows our own product and version. A stub that is already signed is
refused: the signature would no longer match."""
import os
import shutil
import struct
import subprocess
import unittest

import sfxtest


def mksfx(*args):
    return sfxtest.run_wine(os.path.join(sfxtest.BUILD, "bin", "mksfx.exe"), *args)


def read_version(exe, *names):
    code, out = sfxtest.run_wine(os.path.join(sfxtest.BUILD, "bin", "read-version.exe"),
                                 sfxtest.windows_path(exe), *names)
    return code, [line.strip() for line in out.splitlines() if line.strip()]


def icon_image(size):
    """A 32-bit bitmap icon image: its header (twice the height, the mask
    below), the colours and the mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytes([0x20, 0x80, 0xE0, 0xFF]) * size * size
    mask = bytes(((size + 31) // 32 * 4) * size)
    return header + pixels + mask


def icon_file(sizes):
    images = [icon_image(s) for s in sizes]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


class BrandedSetup(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        os.makedirs(self.payload)
        with open(os.path.join(self.payload, "readme.txt"), "w") as f:
            f.write("branded setup\n" * 50)
        with open(self.path("app.ico"), "wb") as f:
            f.write(icon_file([16, 32, 48]))

    def build(self, exe, *options, stub=None):
        args = list(options) + ["-q", "-o", sfxtest.windows_path(exe), sfxtest.windows_path(self.payload)]
        if stub:
            args = ["--stub", sfxtest.windows_path(stub)] + args
        return mksfx(*args)

    def test_stub_alone_shows_our_product(self):
        code, lines = read_version(sfxtest.stub_path(), "ProductName", "FileVersion")
        self.assertEqual(code, 0, lines)
        self.assertIn("string ProductName=Ostrel SFX", lines)
        with open(os.path.join(sfxtest.ROOT, "VERSION")) as f:
            self.assertIn("file-version %s.0" % f.read().strip(), lines)
        self.assertIn("icon-loaded 1", lines)

    def test_icon_and_version_read_back_and_the_setup_extracts(self):
        exe = self.path("setup.exe")
        code, out = self.build(exe, "--icon", sfxtest.windows_path(self.path("app.ico")),
                               "--file-version", "3.1.4.15", "--product-version", "3.1",
                               "--version-string", "ProductName=Widget Studio",
                               "--version-string", "CompanyName=Ünïcode & Co",
                               "--version-string", "LegalCopyright=© 2026 Example",
                               "--version-string", "OriginalFilename=widget-setup.exe")
        self.assertEqual(code, 0, out)
        code, lines = read_version(exe, "ProductName", "CompanyName", "LegalCopyright", "OriginalFilename",
                                   "FileVersion", "ProductVersion", "FileDescription")
        self.assertEqual(code, 0, lines)
        for expected in ("file-version 3.1.4.15", "product-version 3.1.0.0", "string ProductName=Widget Studio",
                         "string CompanyName=Ünïcode & Co", "string LegalCopyright=© 2026 Example",
                         "string OriginalFilename=widget-setup.exe", "string FileVersion=3.1.4.15",
                         "string ProductVersion=3.1.0.0", "icons 1", "icon-loaded 1"):
            self.assertIn(expected, lines)
        # Our description is gone with the rest of our version information.
        self.assertFalse([line for line in lines if line.startswith("string FileDescription")], lines)

        out_dir = self.path("out")
        code, output = sfxtest.run_wine(exe, "-s1", "-d" + sfxtest.windows_path(out_dir))
        self.assertEqual(code, 0, output)
        sfxtest.assert_same_tree(self, self.payload, out_dir)

    @unittest.skipUnless(shutil.which("osslsigncode") and shutil.which("openssl"), "osslsigncode or openssl missing")
    def test_branded_setup_signs_and_a_signed_stub_is_refused(self):
        exe = self.path("setup.exe")
        code, out = self.build(exe, "--icon", sfxtest.windows_path(self.path("app.ico")),
                               "--version-string", "ProductName=Signed Widget")
        self.assertEqual(code, 0, out)
        key, cert, signed = self.path("key.pem"), self.path("cert.pem"), self.path("signed.exe")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=Ostrel test signer", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                        "-in", exe, "-out", signed], check=True, capture_output=True)
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed],
                                capture_output=True, text=True)
        self.assertIn("Signature verification: ok", verify.stdout + verify.stderr)
        code, lines = read_version(signed, "ProductName")
        self.assertIn("string ProductName=Signed Widget", lines)
        out_dir = self.path("out")
        code, output = sfxtest.run_wine(signed, "-s1", "-d" + sfxtest.windows_path(out_dir))
        self.assertEqual(code, 0, output)
        sfxtest.assert_same_tree(self, self.payload, out_dir)

        signed_stub = self.path("signed-stub.exe")
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                        "-in", sfxtest.stub_path(), "-out", signed_stub], check=True, capture_output=True)
        code, out = self.build(self.path("again.exe"), "--icon", sfxtest.windows_path(self.path("app.ico")),
                               stub=signed_stub)
        self.assertEqual(code, 1, out)
        self.assertIn("sign the finished setup.exe", out)
        self.assertFalse(os.path.exists(self.path("again.exe")))

    def test_damaged_icon_is_refused_before_anything_is_written(self):
        good = icon_file([16, 32])
        for label, ico, message in (("cut short", good[:-10], "image 2 of 2 lies past the end"),
                                    ("not an icon", b"GIF89a" + good[6:], "not an icon file")):
            with self.subTest(label):
                with open(self.path("bad.ico"), "wb") as f:
                    f.write(ico)
                exe = self.path("bad.exe")
                code, out = self.build(exe, "--icon", sfxtest.windows_path(self.path("bad.ico")))
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertFalse(os.path.exists(exe))


if __name__ == "__main__":
    sfxtest.main()
