"""The module file lumitrox.scr as the system, the shell and the screen-saver host read it.

Run by ctest with LUMITROX_MODULE (the module), LUMITROX_MACHINE (i386 or amd64) and
LUMITROX_ICON (the program's icon file) set.
"""
import os
import struct
import unittest

import pefile

MODULE = os.environ["LUMITROX_MODULE"]
MACHINE = os.environ["LUMITROX_MACHINE"]
ICON_FILE = os.environ["LUMITROX_ICON"]

TITLE = "QuorvixVer0.8"
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
VERSION_STRINGS = [
    ("Comments", "Don't look at a display for long time."),
    ("CompanyName", "Lumitrox team"),
    ("FileDescription", "lumitrox.scr"),
    ("LegalCopyright", "Copyright (c) the Lumitrox authors"),
    ("ProductName", TITLE),
    ("FileVersion", "1.00"),
    ("ProductVersion", "1.00"),
    ("InternalName", "lumitrox"),
    ("OriginalFilename", "lumitrox.scr"),
]
# DLLs that every Windows installation ships; nothing else may be imported.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "advapi32.dll"}


def load_module():
    return pefile.PE(MODULE)


def resource_leaves(pe):
    """(type, id, language) -> data entry, for every leaf of the resource tree."""
    leaves = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name_entry in type_entry.directory.entries:
            for language_entry in name_entry.directory.entries:
                key = (type_entry.id if type_entry.name is None else str(type_entry.name),
                       name_entry.id if name_entry.name is None else str(name_entry.name),
                       language_entry.id)
                leaves[key] = language_entry.data.struct
    return leaves


def resource_bytes(pe, entry):
    return pe.get_data(entry.OffsetToData, entry.Size)


class HeaderTest(unittest.TestCase):
    """Machine, kind of program, versions, imports and exports of the image."""

    @classmethod
    def setUpClass(cls):
        cls.pe = load_module()

    def test_machine_and_kind(self):
        expected = {"i386": (0x014C, 0x10B), "amd64": (0x8664, 0x20B)}[MACHINE]
        self.assertEqual((self.pe.FILE_HEADER.Machine, self.pe.OPTIONAL_HEADER.Magic), expected)
        characteristics = self.pe.FILE_HEADER.Characteristics
        self.assertTrue(characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_EXECUTABLE_IMAGE"])
        self.assertFalse(characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"])

    def test_graphical_subsystem_and_versions(self):
        # The first Windows of each machine: 4.0 on x86, 5.2 (the first 64-bit release) on x86-64.
        windows = {"i386": (4, 0), "amd64": (5, 2)}[MACHINE]
        header = self.pe.OPTIONAL_HEADER
        cases = [
            ("subsystem", header.Subsystem, 2),
            ("subsystem version", (header.MajorSubsystemVersion, header.MinorSubsystemVersion), windows),
            ("operating-system version",
             (header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion), windows),
            ("image version", (header.MajorImageVersion, header.MinorImageVersion), (1, 0)),
        ]
        for name, actual, expected in cases:
            with self.subTest(name):
                self.assertEqual(actual, expected)

    def test_exports_nothing(self):
        export = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[0]
        self.assertEqual((export.VirtualAddress, export.Size), (0, 0))
        self.assertFalse(hasattr(self.pe, "DIRECTORY_ENTRY_EXPORT"))

    def test_imports_only_system_dlls(self):
        imported = {entry.dll.decode().lower(): {i.name.decode() for i in entry.imports if i.name}
                    for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(set(imported), SYSTEM_DLLS)
        self.assertLessEqual({"SystemParametersInfoA", "ShowCursor"}, imported["user32.dll"])

    def test_small_with_the_runtime_inside(self):
        # The runtime is linked in statically (see test_imports_only_system_dlls); what keeps
        # the module small is that the standard library's exception classes and strings stay
        # out, the pictures travel packed, and the link optimises across our sources without
        # run-time type information (CMakeLists.txt); any of these undone breaks this bound.
        self.assertLessEqual(os.path.getsize(MODULE), 136 * 1024)

    def test_description_string_behind_directory_entry_7(self):
        entry = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[7]
        data = self.pe.get_data(entry.VirtualAddress, entry.Size)
        self.assertEqual(data, TITLE.encode("cp932") + b"\0")

    def test_checksum_matches_contents(self):
        self.assertNotEqual(self.pe.OPTIONAL_HEADER.CheckSum, 0)
        self.assertTrue(self.pe.verify_checksum())


class ResourceTest(unittest.TestCase):
    """Exactly the icon, its group and the version record, language neutral, UTF-16."""

    @classmethod
    def setUpClass(cls):
        cls.pe = load_module()
        cls.leaves = resource_leaves(cls.pe)
        with open(ICON_FILE, "rb") as icon:
            cls.icon_file = icon.read()

    def test_exactly_the_three_resources(self):
        self.assertEqual(set(self.leaves), {(RT_ICON, 30001, 0), (RT_GROUP_ICON, 1, 0), (RT_VERSION, 1, 0)})

    def test_every_data_entry_in_code_page_1200(self):
        for key, entry in self.leaves.items():
            with self.subTest(resource=key):
                self.assertEqual(entry.CodePage, 1200)

    def test_icon_is_the_icon_files_image_unchanged(self):
        self.assertEqual(len(self.icon_file), 766)
        image = resource_bytes(self.pe, self.leaves[(RT_ICON, 30001, 0)])
        self.assertEqual(len(image), 744)
        self.assertEqual(image, self.icon_file[22:])

    def test_icon_group_names_icon_30001(self):
        group = resource_bytes(self.pe, self.leaves[(RT_GROUP_ICON, 1, 0)])
        self.assertEqual(len(group), 20)
        fields = struct.unpack("<HHHBBBBHHIH", group)
        self.assertEqual(fields, (0, 1, 1, 32, 32, 16, 0, 1, 4, 744, 30001))


def parse_block(data, offset):
    """One block of a version record: (key, type, value, children, end). Checks the layout
    rules on the way: 4-byte alignment of the block, its value and its children, lengths that
    stay inside the parent."""
    if offset % 4:
        raise AssertionError(f"block at {offset} is not on a 4-byte boundary")
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    if end > len(data):
        raise AssertionError(f"block at {offset} runs past the record")
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    at = (key_end + 2 + 3) // 4 * 4
    value = data[at:at + value_length]
    if at + value_length > end:
        raise AssertionError(f"value of {key!r} runs past its block")
    at = (at + value_length + 3) // 4 * 4 if value_length else at
    children = []
    while at < end:
        child = parse_block(data, at)
        children.append(child)
        at = (child[4] + 3) // 4 * 4
    return key, value_type, value, children, end


class VersionRecordTest(unittest.TestCase):
    """The version record byte for byte, and as a version query reads it."""

    @classmethod
    def setUpClass(cls):
        cls.pe = load_module()
        cls.record = resource_bytes(cls.pe, resource_leaves(cls.pe)[(RT_VERSION, 1, 0)])
        cls.root = parse_block(cls.record, 0)

    def test_root_holds_the_fixed_information_then_var_then_string_file_info(self):
        key, value_type, value, children, end = self.root
        self.assertEqual((key, value_type, len(value)), ("VS_VERSION_INFO", 0, 52))
        self.assertEqual(end, len(self.record))
        self.assertEqual([child[0] for child in children], ["VarFileInfo", "StringFileInfo"])

    def test_fixed_file_information(self):
        fields = struct.unpack("<13I", self.root[2])
        expected = (0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0, 0, 4, 1, 0, 0, 0)
        self.assertEqual(fields, expected)

    def test_translation_is_japanese_unicode(self):
        var_file_info = self.root[3][0]
        self.assertEqual((var_file_info[1], var_file_info[2]), (0, b""))
        (translation,) = var_file_info[3]
        self.assertEqual((translation[0], translation[1]), ("Translation", 0))
        self.assertEqual(struct.unpack("<HH", translation[2]), (0x0411, 0x04B0))

    def test_strings_in_order_with_byte_lengths(self):
        string_file_info = self.root[3][1]
        self.assertEqual((string_file_info[1], string_file_info[2]), (1, b""))
        (table,) = string_file_info[3]
        self.assertEqual((table[0], table[1]), ("041104B0", 1))
        self.assertEqual([string[0] for string in table[3]], [key for key, _ in VERSION_STRINGS])
        for (key, text), string in zip(VERSION_STRINGS, table[3]):
            with self.subTest(key):
                self.assertEqual(string[1], 1)
                self.assertEqual(string[2], (text + "\0").encode("utf-16-le"))
        lengths = {string[0]: len(string[2]) for string in table[3]}
        self.assertEqual((lengths["FileVersion"], lengths["Comments"]), (10, 78))

    def test_version_query(self):
        tables = [table for info in self.pe.FileInfo[0] if info.Key == b"StringFileInfo"
                  for table in info.StringTable]
        by_language = {table.LangID.decode().upper(): table.entries for table in tables}
        entries = by_language["041104B0"]
        self.assertEqual(entries[b"ProductName"], TITLE.encode())
        self.assertEqual(entries[b"FileVersion"], b"1.00")
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0))


if __name__ == "__main__":
    unittest.main()
