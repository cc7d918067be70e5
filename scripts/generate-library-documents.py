#!/usr/bin/env python3
"""Builds the library documents the launcher embeds from the public LWJGL and game-version data.

Run by hand when the data changes; the output in launcher/data/ is committed:

    scripts/generate-library-documents.py <data directory> [<output directory>]

The data directory holds "lwjgl/", "game_versions.json" and "extra_libraries.json". Values are
copied exactly as they stand there; the output is compact JSON in UTF-8.
"""

import json
import pathlib
import sys

# The LWJGL sets, in the order the overrides list them.
LWJGL_SETS = [
    "org.lwjgl3-3.3.3.json",
    "org.lwjgl3-3.1.2.json",
    "org.lwjgl3-3.3.2.json",
    "org.lwjgl3-3.2.1.json",
    "org.lwjgl3-3.1.6.json",
    "org.lwjgl3-3.2.2.json",
    "org.lwjgl3-3.3.1.json",
    "org.lwjgl-2.9.4-nightly-20150209.json",
]
LWJGL_GROUP_IDS = ["org.lwjgl", "org.lwjgl.lwjgl", "net.java.jinput", "net.java.jutils"]

# The newest game version the sets are known to fit; newer ones keep their own libraries.
NEWEST_MATCHED_VERSION = "24w40a"

TEXT2SPEECH_VERSIONS = ["1.0.10", "1.5", "1.6", "1.7", "1.10.1", "1.10.3", "1.11.2"]


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def dump(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def library_overrides(data):
    return {
        "lwjgl_group_ids": LWJGL_GROUP_IDS,
        "overrides": [load(data / "lwjgl" / name) for name in LWJGL_SETS],
    }


def lwjgl_version_matches(data):
    versions = load(data / "game_versions.json")
    ids = [version["id"] for version in versions]
    start = ids.index(NEWEST_MATCHED_VERSION)
    return {version["id"]: version["lwjgl"]["suggests"] for version in versions[start:]}


def library_patches(data):
    extra = load(data / "extra_libraries.json")
    arm_bridge = extra["ca.weblite:java-objc-bridge:1.1.0-mmachina.1"]["library"]
    arm_text2speech = extra["com.mojang:text2speech:1.11.3"]["osx-arm64_variant"]["library"]
    bridge_rules = extra["ca.weblite:java-objc-bridge:1.1"]["library"]["rules"]
    return [
        {
            "_comment": "Add additional library just for osx-arm64. No override needed",
            "match": ["ca.weblite:java-objc-bridge:1.0.0"],
            "additionalLibraries": [arm_bridge],
        },
        {
            "_comment": "Use a newer version on osx-arm64",
            "match": [f"com.mojang:text2speech:{version}" for version in TEXT2SPEECH_VERSIONS],
            "override": {
                "rules": [
                    {"action": "allow"},
                    {"action": "disallow", "os": {"name": "osx-arm64"}},
                ]
            },
            "additionalLibraries": [arm_text2speech],
        },
        {
            "_comment": "Only allow osx for existing java-objc-bridge:1.1",
            "match": ["ca.weblite:java-objc-bridge:1.1"],
            "override": {"rules": bridge_rules},
        },
    ]


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    data = pathlib.Path(argv[1])
    out = pathlib.Path(argv[2]) if len(argv) == 3 else pathlib.Path(__file__).resolve().parent.parent / "launcher" / "data"
    out.mkdir(parents=True, exist_ok=True)
    documents = {
        "library_overrides.json": library_overrides(data),
        "lwjgl_version_matches.json": lwjgl_version_matches(data),
        "library_patches.json": library_patches(data),
    }
    for name, value in documents.items():
        (out / name).write_text(dump(value), encoding="utf-8")
        print(f"{out / name}: {len((out / name).read_bytes())} bytes")


if __name__ == "__main__":
    main(sys.argv)
