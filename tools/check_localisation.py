#!/usr/bin/env python3
"""Checks the localisation resource: seven <language> elements (at any depth,
in document order), each holding exactly the keys Name, button1..button110 in
that order with non-empty texts, and the spaces that concatenated captions rely on; then
the named "ui_" texts, the same set in every language as in the first.

Usage: tools/check_localisation.py [assets/localisation/localisation.xml]
"""
import pathlib
import sys
import xml.etree.ElementTree as ET

KEYS = ["Name"] + [f"button{i}" for i in range(1, 111)]
NAMES = ["English", "Türkçe", "Deutsch", "Русский", "Français", "Svenska", "العربية"]
# Captions glued to a number in code: the number needs a space on this side.
TRAILING_SPACE = {"button62", "button74", "button86"}
LEADING_SPACE = {"button63", "button75", "button77"}


def check(path):
    errors = []
    languages = list(ET.parse(path).getroot().iter("language"))
    if len(languages) != len(NAMES):
        errors.append(f"expected {len(NAMES)} languages, found {len(languages)}")
    named_first = None
    for index, lang in enumerate(languages):
        keys = [child.tag for child in lang if not child.tag.startswith("ui_")]
        named = sorted(child.tag for child in lang if child.tag.startswith("ui_"))
        if named_first is None:
            named_first = named
        elif named != named_first:
            errors.append(f"language {index}: ui_ keys differ (missing {sorted(set(named_first) - set(named))}, "
                          f"extra {sorted(set(named) - set(named_first))})")
        if keys != KEYS:
            missing = sorted(set(KEYS) - set(keys))
            extra = sorted(set(keys) - set(KEYS))
            errors.append(f"language {index}: keys differ (missing {missing}, extra {extra}, or out of order)")
        for child in lang:
            text = "".join(child.itertext())
            where = f"language {index} {child.tag}"
            if not text.strip():
                errors.append(f"{where}: empty text")
            if child.tag in TRAILING_SPACE and not text.endswith(" "):
                errors.append(f"{where}: needs a trailing space")
            if child.tag in LEADING_SPACE and not text.startswith(" "):
                errors.append(f"{where}: needs a leading space")
        name = "".join(lang.find("Name").itertext()) if lang.find("Name") is not None else None
        if index < len(NAMES) and name != NAMES[index]:
            errors.append(f"language {index}: Name is {name!r}, expected {NAMES[index]!r}")
    return errors


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    path = sys.argv[1] if len(sys.argv) > 1 else root / "assets/localisation/localisation.xml"
    try:
        errors = check(path)
    except (ET.ParseError, OSError) as err:
        errors = [f"cannot read {path}: {err}"]
    for error in errors:
        print(error, file=sys.stderr)
    if not errors:
        print(f"{path}: {len(NAMES)} languages x {len(KEYS)} keys, OK")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
