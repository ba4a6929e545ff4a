"""Fails the build of the Windows module when our definitions of the static runtime's raisers and
terminate handler (platform/win32/native/static_runtime.cpp) no longer keep the library's own
objects out of the module.

    check_static_runtime.py NM LIBSTDCXX OVERRIDES_OBJECT LINK_MAP

Two checks, so that a toolchain change fails here instead of growing or changing the program:
- every function that the library's replaced objects define is defined by our object too: a
  raiser added to the library would otherwise bring its whole object back;
- the link map shows that the linker took none of those objects from the library.
"""

import re
import subprocess
import sys

# The library's objects that our file replaces: the raisers and the verbose terminate handler.
REPLACED = ("functexcept.o", "vterminate.o")


def defined_functions(nm: str, path: str, member: str = "") -> set[str]:
    """The global functions an object (or, with member, one archive member) defines."""
    listing = subprocess.run([nm, "-g", "--defined-only", "-A", path], check=True, capture_output=True, text=True).stdout
    functions = set()
    for line in listing.splitlines():
        # "archive:member:address T name" for an archive, "object:address T name" for an object
        where, _, rest = line.rpartition(":")
        fields = rest.split()
        if len(fields) == 3 and fields[1] == "T" and (not member or where.endswith(":" + member)):
            functions.add(fields[2])
    return functions


def members_taken(link_map: str) -> set[str]:
    """The library's members that the link took, from the map's list of archive members."""
    with open(link_map, encoding="utf-8", errors="replace") as file:
        text = file.read()
    taken = re.findall(r"libstdc\+\+\.a\(([^)]+)\)", text.split("\nMemory Configuration", 1)[0])
    return set(taken)


def main(nm: str, library: str, overrides: str, link_map: str) -> list[str]:
    problems = []
    ours = defined_functions(nm, overrides)
    for member in REPLACED:
        theirs = defined_functions(nm, library, member)
        if not theirs:
            problems.append(f"{library} no longer defines functions in {member}: see which objects hold its raisers now")
        for missing in sorted(theirs - ours):
            problems.append(f"{member} of {library} defines {missing}, which {overrides} does not")
    for member in sorted(members_taken(link_map) & set(REPLACED)):
        problems.append(f"the link took {member} from the library: {link_map} tells which symbol it was taken for")
    return problems


if __name__ == "__main__":
    found = main(*sys.argv[1:])
    for problem in found:
        print(f"static runtime: {problem}", file=sys.stderr)
    sys.exit(1 if found else 0)
