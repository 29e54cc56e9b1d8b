"""mksfx --identify, the Windows build under Wine, over setup.exe files built
from the real stub: plain, signed with osslsigncode, branded with an icon
and version information, and branded and signed. Each names the stub it was
built from; where the icon and version were left alone, the stub's hash is
the sha256sum of sfx.exe itself, the figure a release lists. Another stub
is told apart, and a file that is no setup.exe is refused."""
import hashlib
import os
import shutil
import struct
import subprocess
import unittest

import sfxtest
from test_mksfx_branding import icon_file


def mksfx(*args):
    return sfxtest.run_wine(os.path.join(sfxtest.BUILD, "bin", "mksfx.exe"), *args)


def fields(output):
    """The 'name: value' lines of the report."""
    found = {}
    for line in output.splitlines():
        name, sep, value = line.partition(": ")
        if sep:
            found[name.strip()] = value.strip()
    return found


def text_section_byte(data):
    """The file position of a byte in the middle of the first section."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    entry = pe + 24 + optional_size
    raw_size, raw_offset = struct.unpack_from("<II", data, entry + 16)
    return raw_offset + raw_size // 2


class Identify(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.stub = sfxtest.stub_path()
        with open(self.stub, "rb") as f:
            self.stub_sha = hashlib.sha256(f.read()).hexdigest()
        with open(os.path.join(sfxtest.ROOT, "VERSION")) as f:
            self.version = f.read().strip() + ".0"
        self.payload = self.path("payload")
        os.makedirs(self.payload)
        with open(os.path.join(self.payload, "readme.txt"), "w") as f:
            f.write("identified\n" * 40)
        with open(self.path("app.ico"), "wb") as f:
            f.write(icon_file([16, 32]))

    def build(self, name, *options):
        exe = self.path(name)
        code, out = mksfx(*options, "-q", "-o", sfxtest.windows_path(exe), sfxtest.windows_path(self.payload))
        self.assertEqual(code, 0, out)
        return exe

    def signed(self, exe):
        key, cert = self.path("key.pem"), self.path("cert.pem")
        if not os.path.exists(key):
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                            "-subj", "/CN=Ostrel test signer", "-keyout", key, "-out", cert],
                           check=True, capture_output=True)
        out = exe[:-4] + "-signed.exe"
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                        "-in", exe, "-out", out], check=True, capture_output=True)
        return out

    def identify(self, exe, *options):
        code, out = mksfx("--identify", *options, sfxtest.windows_path(exe))
        return code, out, fields(out)

    def test_setups_name_their_stub(self):
        plain = self.build("plain.exe")
        branded = self.build("branded.exe", "--icon", sfxtest.windows_path(self.path("app.ico")),
                             "--file-version", "4.2", "--version-string", "ProductName=Widget")
        cases = [("plain", plain, False), ("branded", branded, True)]
        if shutil.which("osslsigncode") and shutil.which("openssl"):
            cases += [("signed", self.signed(plain), False), ("branded, signed", self.signed(branded), True)]
        code, _, alone = self.identify(plain, "--stub", sfxtest.windows_path(self.stub))
        self.assertEqual(code, 0)
        # The rewrite resizes the resources: a branded stub has a length of
        # its own, which signing leaves alone.
        code, _, branded_alone = self.identify(branded)
        self.assertEqual(code, 0)
        stub_lines = {False: "the first %d bytes" % os.path.getsize(self.stub), True: branded_alone["stub"]}
        for name, exe, rewritten in cases:
            for options in ([], ["--stub", sfxtest.windows_path(self.stub)]):
                with self.subTest(setup=name, options=options):
                    code, out, found = self.identify(exe, *options)
                    self.assertEqual(code, 0, out)
                    self.assertEqual(found["stub"], stub_lines[rewritten])
                    self.assertEqual(found["code and data sha256"], alone["code and data sha256"])
                    self.assertEqual(found["stub version"], self.version + " (Ostrel SFX)")
                    self.assertEqual("signed" in name, "signed (the signature covers" in out)
                    if rewritten:
                        self.assertNotEqual(found["stub sha256"], self.stub_sha)
                        self.assertEqual(found["version information"], "4.2.0.0 (Widget)")
                        self.assertIn("its icon or version information rewritten", found["result"])
                    else:
                        self.assertEqual(found["stub sha256"], self.stub_sha)
                        self.assertTrue(found["result"].endswith("both hashes match"), out)

    def test_other_stubs_and_other_files(self):
        with open(self.stub, "rb") as f:
            other = bytearray(f.read())
        other[text_section_byte(other)] ^= 0x01
        other_stub = self.path("other-sfx.exe")
        with open(other_stub, "wb") as f:
            f.write(other)
        setup = self.build("plain.exe")
        code, out, found = self.identify(setup, "--stub", sfxtest.windows_path(other_stub))
        self.assertEqual(code, 1, out)
        self.assertIn("neither hash matches", found["result"])
        self.assertNotIn("stub version", found)

        text = self.path("readme.txt")
        with open(text, "w") as f:
            f.write("no program\n")
        cases = [(text, "not a Windows program"), (self.stub, "no archive follows the program"),
                 (self.path("missing.exe"), "missing.exe")]
        for path, message in cases:
            with self.subTest(file=os.path.basename(path)):
                code, out, _ = self.identify(path)
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
        code, out, _ = self.identify(setup, "--stub", sfxtest.windows_path(self.path("missing.exe")))
        self.assertEqual(code, 1, out)
        self.assertIn("does not exist", out)


if __name__ == "__main__":
    sfxtest.main()
