#!/usr/bin/env python3
"""Checks the cipher against an implementation of its rules written here from scratch.

Usage: cipher_check.py TOOL, where TOOL runs kvhost's cipher commands
(encrypt|decrypt --key NAME TEXT, decrypt-file PATH). Exits non-zero on the first mismatch.
"""
import base64
import os
import random
import subprocess
import sys
import tempfile
import zlib

KEYS = {
    "exchange": b"Tq8#vLm2wPz!Kd4^Hs7x",
    "logon": b"Gm3Rk8pWq2Nd7Ys4Hc9L",
    "parameter": b"Wb7&Qe2@Ln9$Xr4%Tj6*Pv1^Kd8(Zs3)",
}
PAD = b"01234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz" + b"!#$%&()*+,-./:;<=>?@[]^_{}"
TEXTS = [
    "",
    "GETFORMS -1",
    "Grüße, Привет, 日本語, 😀",
    "line one\r\nline two\nline three\r",
    "SETFORMELEMENT -1,\"login form\",user,0,0,\"O'Brien, \"\"Jim\"\"\"",
    "x" * 70000,
]


def xor(data, key):
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


def encrypt(text, key):
    payload = text.encode("utf-16-le")
    l1, l2 = random.randint(0, 49), random.randint(0, 49)
    body = bytes([l1, l2]) + bytes(random.choice(PAD) for _ in range(l1)) + payload + \
        bytes(random.choice(PAD) for _ in range(l2))
    container = zlib.crc32(body).to_bytes(4, "little") + body
    stream = zlib.compress(container, 1)
    assert stream[:2] == b"\x78\x01", stream[:2]
    return base64.b64encode(xor(stream[2:], key)).decode("ascii")


def decrypt(text, key):
    cipher = base64.b64decode("".join(text.split()), validate=True)
    container = zlib.decompress(b"\x78\x01" + xor(cipher, key))
    assert len(container) >= 6, "container shorter than its head"
    assert int.from_bytes(container[:4], "little") == zlib.crc32(container[4:]), "CRC differs"
    l1, l2 = container[4], container[5]
    assert l1 <= 49 and l2 <= 49, (l1, l2)
    pads = container[6:6 + l1] + container[len(container) - l2:]
    assert all(0x21 <= b <= 0x7E for b in pads), "pad outside printable ASCII"
    payload = container[6 + l1:len(container) - l2]
    return payload.decode("utf-16-le").split("\0")[0]


def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, timeout=60)


def check(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)


TOOL = sys.argv[1]
for name, key in KEYS.items():
    for text in TEXTS:
        label = f"{name} key, text {text[:30]!r}"
        # Ours deciphers what the rules encipher.
        result = tool("decrypt", "--key", name, encrypt(text, key))
        check(result.returncode == 0, f"decrypt of {label}: {result.stderr!r}")
        check(result.stdout.decode("utf-8") == text + "\n", f"decrypt of {label} gave another text")
        # The rules decipher what ours enciphers.
        result = tool("encrypt", "--key", name, text)
        check(result.returncode == 0, f"encrypt of {label}: {result.stderr!r}")
        cipher = result.stdout.decode("ascii").rstrip("\n")
        check(decrypt(cipher, key) == text, f"encrypt of {label} deciphers to another text")
        again = tool("encrypt", "--key", name, text).stdout.decode("ascii").rstrip("\n")
        check(again != cipher, f"encrypt of {label} gave the same cipher text twice")
    # A cipher text of another key is refused, not misread.
    other = KEYS["logon" if name != "logon" else "exchange"]
    result = tool("decrypt", "--key", name, encrypt("secret", other))
    check(result.returncode == 1 and not result.stdout, f"{name} key accepted another key's text")

# The file form: the Base64 text as UTF-16LE, nothing else.
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "00000000000000FF.cmd.exch")
    for text in TEXTS:
        with open(path, "wb") as f:
            f.write(encrypt(text, KEYS["exchange"]).encode("utf-16-le"))
        result = tool("decrypt-file", path)
        check(result.returncode == 0, f"decrypt-file: {result.stderr!r}")
        check(result.stdout.decode("utf-8") == text + "\n", "decrypt-file gave another text")
print("cipher matches its rules both ways for all three keys")
