#!/usr/bin/env python3
"""Writes the wallet-file fixtures of this folder from first principles.

Independent of the wallet code: Argon2id and AES-256-GCM come from the
Python "cryptography" package, public keys from its secp256k1 support, and
addresses are Base58Check of RIPEMD-160(SHA-256(compressed public key)).
The KDF parameters are deliberately small so that tests stay fast; the
wallet reads them from the file. Run from anywhere:

    python3 tests/data/wallet/make_fixtures.py
"""
import hashlib
import json
import os

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.argon2 import Argon2id

HERE = os.path.dirname(os.path.abspath(__file__))
ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
TESTNET_PUBKEY_HASH_ID = 0x41
MAINNET_PUBKEY_HASH_ID = 0x37


def base58check(version, payload):
    raw = bytes([version]) + payload
    raw += hashlib.sha256(hashlib.sha256(raw).digest()).digest()[:4]
    n = int.from_bytes(raw, "big")
    out = ""
    while n > 0:
        n, r = divmod(n, 58)
        out += ALPHABET[r]
    out += "1" * (len(raw) - len(raw.lstrip(b"\0")))
    return out[::-1]


def key_record(label, priv_hex, version, created_at):
    priv = ec.derive_private_key(int(priv_hex, 16), ec.SECP256K1())
    pub = priv.public_key().public_bytes(serialization.Encoding.X962,
                                         serialization.PublicFormat.CompressedPoint)
    h160 = hashlib.new("ripemd160", hashlib.sha256(pub).digest()).digest()
    return {"label": label, "address": base58check(version, h160),
            "pubkey_hex": pub.hex(), "created_at": created_at}


def dump(path, value):
    text = json.dumps(value, indent=2, ensure_ascii=False)
    # The wallet escapes these three inside strings (they can only occur there).
    text = text.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026")
    with open(os.path.join(HERE, path), "w", encoding="utf-8") as f:
        f.write(text + "\n")


def encrypted_fixture():
    passphrase = "correct horse battery"
    salt = bytes.fromhex("00112233445566778899aabbccddeeff")
    params = {"time": 1, "memory_kib": 64, "threads": 2}
    wallet_key = Argon2id(salt=salt, length=32, iterations=params["time"], lanes=params["threads"],
                          memory_cost=params["memory_kib"]).derive(passphrase.encode())
    keys = [
        ("default", "0000000000000000000000000000000000000000000000000000000000000001",
         "2026-06-01T08:15:00.1234567Z", "a0a1a2a3a4a5a6a7a8a9aaab"),
        ("savings <&> 储蓄", "c1c2ee428095dd259778ed9745ba952581393761f690afda9de6e40ad7cd136b",
         "2026-06-02T00:00:00Z", "b0b1b2b3b4b5b6b7b8b9babb"),
    ]
    records = []
    for label, priv_hex, created_at, nonce_hex in keys:
        rec = key_record(label, priv_hex, TESTNET_PUBKEY_HASH_ID, created_at)
        sealed = AESGCM(wallet_key).encrypt(bytes.fromhex(nonce_hex), bytes.fromhex(priv_hex), None)
        rec = {"label": rec["label"], "address": rec["address"], "pubkey_hex": rec["pubkey_hex"],
               "encrypted_privkey_hex": sealed.hex(), "nonce_hex": nonce_hex,
               "created_at": rec["created_at"]}
        records.append(rec)
    dump("encrypted_small_kdf.json", {
        "version": 1, "network": "testnet", "created_at": "2026-06-01T08:15:00.123456Z",
        "encryption": {"kdf": "argon2id", "cipher": "aes-256-gcm", "salt_hex": salt.hex(),
                       "time": params["time"], "memory_kib": params["memory_kib"],
                       "threads": params["threads"], "key_len": 32},
        "keys": records})
    dump("encrypted_small_kdf.secrets.json", {
        "passphrase": passphrase, "wallet_key_hex": wallet_key.hex(),
        "private_keys": [k[1] for k in keys]})


def plain_fixture():
    keys = [("default", "0000000000000000000000000000000000000000000000000000000000000002",
             "2026-01-01T00:00:00Z"),
            ("", "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
             "2026-01-01T00:00:00.5Z")]
    records = []
    for label, priv_hex, created_at in keys:
        rec = key_record(label, priv_hex, MAINNET_PUBKEY_HASH_ID, created_at)
        records.append({"label": rec["label"], "address": rec["address"],
                        "pubkey_hex": rec["pubkey_hex"], "privkey_hex": priv_hex,
                        "created_at": rec["created_at"]})
    dump("plain_mainnet.json", {"version": 1, "network": "mainnet",
                                "created_at": "2026-01-01T00:00:00Z", "keys": records})


encrypted_fixture()
plain_fixture()
