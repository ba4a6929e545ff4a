"""Hostile command lines for the program, the same on every run (a fixed seed).

Every entry is a list of arguments as Python text. On Linux an argument is bytes: bytes that
are not UTF-8 are carried as surrogate escapes (os.fsencode turns them back). On Windows the
command line is UTF-16 code units: there the arguments, joined with blanks, are the text after
the module's name, and a lone surrogate is a code unit of its own.

The program reads the first two characters of its argument text, upper-cases the ASCII
letters only, and answers "/P", "/C", "/A" and "/S"; anything else ends it at once, silently.
So a letter that merely looks like S or upper-cases to S in full Unicode ("ſ", "Ｓ") is not
the switch.
"""

from __future__ import annotations

import random

SEED = 0x4C756D69

LONG = 100 * 1024

# Cases that must end at once, silently, with no window. Labels name what each tries.
FIXED: list[tuple[str, list[str]]] = [
    ("lone slash", ["/"]),
    ("slash and S split across two arguments", ["/", "S"]),
    ("slash and c split across two arguments", ["/", "c"]),
    ("empty argument before the switch", ["", "/S"]),
    ("blank before the switch in one argument", [" /S"]),
    ("full-width slash and S", ["／Ｓ"]),
    ("full-width slash, ASCII S", ["／S"]),
    ("ASCII slash, full-width S", ["/Ｓ"]),
    ("long s, which upper-cases to S in full Unicode", ["/ſ"]),
    ("long s and a window handle", ["/ſ", "1234"]),
    ("full-width c and a", ["/ｃ"]),
    ("dotted capital I after the slash", ["/İ"]),
    ("sharp s after the slash", ["/ß"]),
    ("combining accent between slash and S", ["/\u0301S"]),
    ("zero-width space between slash and S", ["/\u200bS"]),
    ("right-to-left mark first", ["\u200f/S"]),
    ("byte-order mark first", ["\ufeff/S"]),
    ("emoji after the slash", ["/\U0001F600"]),
    ("invalid UTF-8: a lone lead byte after the slash", ["/\udcc3S"]),
    ("invalid UTF-8: continuation bytes first", ["\udc80\udc80/S"]),
    ("invalid UTF-8: an overlong slash", ["\udcc0\udcafS"]),
    ("invalid UTF-8: bytes FF FE", ["\udcff\udcfe"]),
    ("invalid UTF-8: an encoded surrogate", ["\udced\udca0\udc80/S"]),
    ("100 KB of letters", ["x" * LONG]),
    ("preview with 100 KB after it", ["/P" + "x" * LONG]),
    ("slash and 100 KB of long s", ["/" + "ſ" * (LONG // 2)]),
    ("dozens of arguments after an unknown switch", ["/x"] + ["/S"] * 40),
    ("dozens of empty arguments, then the switch", [""] * 40 + ["/S"]),
    ("dash and S", ["-S"]),
    ("backslash and S", ["\\S"]),
    ("quote, slash and S", ['"/S"']),
    ("tab before the switch", ["\t/S"]),
]

# Cases that begin with a real switch and carry hostile text after it: the switch decides.
WITH_A_WINDOW: list[tuple[str, list[str], str]] = [
    ("show with 100 KB after it", ["/S" + "x" * LONG], "show"),
    ("show in lower case, then invalid UTF-8", ["/s\udcff\udcc3", "\udc80"], "show"),
    ("configuration with full-width text and dozens of arguments", ["/c", "／Ｓ"] + ["/A"] * 40, "configuration"),
    ("password with a long s and an emoji after it", ["/aſ\U0001F600"], "password"),
]


def _switch_of(text: str) -> str:
    """The switch as the program reads it: two characters, ASCII letters upper-cased."""
    return "".join(c.upper() if c.isascii() else c for c in text[:2])


def opens_a_window(text: str) -> bool:
    return _switch_of(text) in ("/S", "/C", "/A")


def random_bytes_cases(count: int = 40) -> list[tuple[str, list[str]]]:
    """Arguments of random bytes (no NUL, which no argument can hold), one to six of them,
    for Linux; those that happen to begin with a switch that opens a window are drawn again."""
    rng = random.Random(SEED)
    cases = []
    while len(cases) < count:
        arguments = []
        for _ in range(rng.randint(1, 6)):
            # Weight toward the bytes that matter: slash, switch letters, UTF-8 lead bytes.
            pool = b"/sScCaApP \t\xc3\xc5\xef\xbc\xb3\x80\xff"
            data = bytes(rng.choice(pool) if rng.random() < 0.5 else rng.randint(1, 255) for _ in range(rng.randint(0, 24)))
            arguments.append(data.decode("utf-8", "surrogateescape"))
        if not opens_a_window(" ".join(arguments).encode("utf-8", "surrogateescape").decode("latin-1")):
            cases.append((f"random bytes #{len(cases)}", arguments))
    return cases


def random_utf16_cases(count: int = 40) -> list[tuple[str, str]]:
    """Command-line tails of random UTF-16 code units (lone surrogates among them, no NUL),
    for Windows; those that begin with a window's switch once leading blanks are skipped (as
    Windows' own argument splitting does) are drawn again."""
    rng = random.Random(SEED + 1)
    cases = []
    while len(cases) < count:
        pool = "/sScCaApP \t\uff0f\uff33\u017f\ud800\udc00\udfff\ufffe"
        text = "".join(rng.choice(pool) if rng.random() < 0.5 else chr(rng.randint(1, 0xFFFF)) for _ in range(rng.randint(1, 40)))
        if not opens_a_window(text.lstrip(" \t")):
            cases.append((f"random UTF-16 #{len(cases)}", text))
    return cases
