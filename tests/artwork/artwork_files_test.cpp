// Checks the committed frame bitmaps and icon byte by byte: the file
// layouts the saver's picture decoder relies on, the colour tables, and the
// relations between the frames (blue flash = recoloured red flash,
// silhouettes = masks of the poses, pose B = pose A with the head raised).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const std::filesystem::path resources_dir{LUMITROX_RESOURCES_DIR};

using Bytes = std::vector<std::uint8_t>;
using ColourTable = std::array<std::uint32_t, 16>;  // #RRGGBB

constexpr ColourTable standard_colours{
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr int frame_width = 199;
constexpr int frame_height = 149;
constexpr std::size_t frame_stride = 100;
constexpr std::size_t frame_pixel_offset = 118;

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in{path, std::ios::binary};
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    return Bytes{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

std::uint32_t little_endian(const Bytes& bytes, std::size_t offset, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8U) | bytes.at(offset + i);
    }
    return value;
}

ColourTable colour_table_at(const Bytes& bytes, std::size_t offset) {
    ColourTable table{};
    for (std::size_t entry = 0; entry < table.size(); ++entry) {
        const std::size_t at = offset + entry * 4;
        EXPECT_EQ(bytes.at(at + 3), 0) << "entry " << entry << " has a non-zero fourth byte";
        table[entry] =
            (std::uint32_t{bytes.at(at + 2)} << 16U) | (std::uint32_t{bytes.at(at + 1)} << 8U) | bytes.at(at);
    }
    return table;
}

// Colour indices with the top row first, whatever the file's row order.
struct Grid {
    int width = 0;
    int height = 0;
    std::vector<int> cells;

    [[nodiscard]] int at(int col, int row) const {
        return cells.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(col));
    }
};

// 4-bit pixels, bottom row first, left pixel in the high nibble.
Grid unpack_pixels(const Bytes& bytes, std::size_t offset, int width, int height, std::size_t stride) {
    Grid grid{width, height, {}};
    for (int row = 0; row < height; ++row) {
        const std::size_t line = offset + static_cast<std::size_t>(height - 1 - row) * stride;
        for (int col = 0; col < width; ++col) {
            const std::uint8_t byte = bytes.at(line + static_cast<std::size_t>(col / 2));
            grid.cells.push_back(col % 2 == 0 ? byte >> 4U : byte & 0x0FU);
        }
    }
    return grid;
}

std::set<int> entries_used(const Grid& grid) { return {grid.cells.begin(), grid.cells.end()}; }

struct Box {
    int left;
    int top;
    int right;
    int bottom;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "cols " << b.left << "-" << b.right << ", rows " << b.top << "-" << b.bottom;
}

Box bounding_box_of_all_but(const Grid& grid, int background) {
    Box box{grid.width, grid.height, -1, -1};
    for (int row = 0; row < grid.height; ++row) {
        for (int col = 0; col < grid.width; ++col) {
            if (grid.at(col, row) != background) {
                box = {std::min(box.left, col), std::min(box.top, row), std::max(box.right, col),
                       std::max(box.bottom, row)};
            }
        }
    }
    return box;
}

// The 4-connected regions of cells holding `entry`, and whether each one
// reaches the picture's edge.
struct Regions {
    std::vector<int> label;  // -1 for other entries
    std::vector<bool> touches_edge;
};

Regions regions_of(const Grid& grid, int entry) {
    Regions regions{std::vector<int>(grid.cells.size(), -1), {}};
    const auto index = [&grid](int col, int row) {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.width) + static_cast<std::size_t>(col);
    };
    for (int row = 0; row < grid.height; ++row) {
        for (int col = 0; col < grid.width; ++col) {
            if (grid.at(col, row) != entry || regions.label[index(col, row)] != -1) {
                continue;
            }
            const int id = static_cast<int>(regions.touches_edge.size());
            regions.touches_edge.push_back(false);
            std::vector<std::pair<int, int>> pending{{col, row}};
            regions.label[index(col, row)] = id;
            while (!pending.empty()) {
                const auto [c, r] = pending.back();
                pending.pop_back();
                if (c == 0 || r == 0 || c == grid.width - 1 || r == grid.height - 1) {
                    regions.touches_edge[static_cast<std::size_t>(id)] = true;
                }
                constexpr std::array<std::pair<int, int>, 4> steps{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
                for (const auto& [dc, dr] : steps) {
                    const int nc = c + dc;
                    const int nr = r + dr;
                    if (nc >= 0 && nr >= 0 && nc < grid.width && nr < grid.height && grid.at(nc, nr) == entry &&
                        regions.label[index(nc, nr)] == -1) {
                        regions.label[index(nc, nr)] = id;
                        pending.emplace_back(nc, nr);
                    }
                }
            }
        }
    }
    return regions;
}

int enclosed_region_count(const Regions& regions) {
    return static_cast<int>(std::count(regions.touches_edge.begin(), regions.touches_edge.end(), false));
}

class FrameFile {
public:
    explicit FrameFile(const std::string& name) : bytes_{read_file(resources_dir / "frames" / name)} {}

    [[nodiscard]] const Bytes& bytes() const noexcept { return bytes_; }
    [[nodiscard]] Grid pixels() const {
        return unpack_pixels(bytes_, frame_pixel_offset, frame_width, frame_height, frame_stride);
    }
    [[nodiscard]] ColourTable colours() const { return colour_table_at(bytes_, 54); }
    // The spare low nibble at the end of a row, counted from the top.
    [[nodiscard]] int fill_nibble(int row) const {
        const std::size_t line = frame_pixel_offset + static_cast<std::size_t>(frame_height - 1 - row) * frame_stride;
        return bytes_.at(line + frame_stride - 1) & 0x0F;
    }

private:
    Bytes bytes_;
};

// --- Frame bitmaps ---------------------------------------------------------

enum class Fill { Zero, Stray };

struct FrameCase {
    const char* file;
    std::int32_t ppm_x;
    std::int32_t ppm_y;
    ColourTable colours;
    Fill fill;
    std::set<int> entries;  // exactly the entries the pixels use
    int field;              // entry of everything around the character
    Box character;          // counted from the top
};

constexpr ColourTable red_flash_colours{0x000000, 0x313131, 0x8C4A21, 0xFF0000, 0xFFCE00, 0xFFFF00};
constexpr ColourTable pose_colours{0x000000, 0x313131, 0x8C4A21, 0xFF0000, 0xFFCE00, 0xFFFF00, 0xFFFFFF};
constexpr ColourTable silhouette_colours{0x000000, 0xFFFFFF};

const std::vector<FrameCase> frame_cases{
    {"flash-red.bmp", 3790, 3780, red_flash_colours, Fill::Zero, {1, 2, 3, 4, 5}, 3, {7, 14, 189, 140}},
    {"idle-a.bmp", 5906, 5906, pose_colours, Fill::Stray, {0, 1, 2, 3, 4, 5, 6}, 0, {7, 14, 188, 140}},
    {"idle-b.bmp", 5906, 5906, pose_colours, Fill::Stray, {0, 1, 2, 3, 4, 5, 6}, 0, {9, 8, 188, 140}},
    {"flash-blue.bmp", 3790, 3780, standard_colours, Fill::Zero, {0, 3, 9, 11, 12}, 12, {7, 14, 189, 140}},
    {"silhouette-a.bmp", 5906, 5906, silhouette_colours, Fill::Stray, {0, 1}, 0, {7, 14, 188, 140}},
    {"silhouette-b.bmp", 5906, 5906, silhouette_colours, Fill::Stray, {0, 1}, 0, {9, 8, 188, 140}},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.file; }

struct HeaderField {
    const char* name;
    std::size_t offset;
    std::size_t size;
    std::uint32_t value;
};

const std::vector<HeaderField> frame_header_fields{
    {"file type", 0, 2, 0x4D42},  // "BM"
    {"file size", 2, 4, 15018},      {"reserved 1", 6, 2, 0},
    {"reserved 2", 8, 2, 0},         {"offset of the pixels", 10, 4, 118},
    {"header size", 14, 4, 40},      {"width", 18, 4, 199},
    {"height", 22, 4, 149},          {"planes", 26, 2, 1},
    {"bits per pixel", 28, 2, 4},    {"compression", 30, 4, 0},
    {"pixel bytes", 34, 4, 14900},   {"colours used", 46, 4, 0},
    {"important colours", 50, 4, 0},
};

class FrameBitmap : public ::testing::TestWithParam<FrameCase> {
protected:
    FrameFile frame{GetParam().file};
};

TEST_P(FrameBitmap, has_the_sixteen_colour_layout_of_199_by_149) {
    const Bytes& bytes = frame.bytes();
    ASSERT_EQ(bytes.size(), 15018U);
    for (const auto& field : frame_header_fields) {
        EXPECT_EQ(little_endian(bytes, field.offset, field.size), field.value) << field.name;
    }
}

TEST_P(FrameBitmap, has_the_pixels_per_metre_of_its_role) {
    const Bytes& bytes = frame.bytes();
    ASSERT_EQ(bytes.size(), 15018U);
    EXPECT_EQ(little_endian(bytes, 38, 4), static_cast<std::uint32_t>(GetParam().ppm_x));
    EXPECT_EQ(little_endian(bytes, 42, 4), static_cast<std::uint32_t>(GetParam().ppm_y));
}

TEST_P(FrameBitmap, has_its_colour_table_entry_for_entry) {
    ASSERT_EQ(frame.bytes().size(), 15018U);
    const ColourTable actual = frame.colours();
    for (std::size_t entry = 0; entry < actual.size(); ++entry) {
        EXPECT_EQ(actual[entry], GetParam().colours[entry]) << "entry " << entry;
    }
}

TEST_P(FrameBitmap, uses_exactly_the_colour_entries_of_its_role) {
    ASSERT_EQ(frame.bytes().size(), 15018U);
    EXPECT_EQ(entries_used(frame.pixels()), GetParam().entries);
}

TEST_P(FrameBitmap, keeps_the_character_within_its_margins) {
    ASSERT_EQ(frame.bytes().size(), 15018U);
    EXPECT_EQ(bounding_box_of_all_but(frame.pixels(), GetParam().field), GetParam().character);
}

TEST_P(FrameBitmap, fills_the_spare_nibble_of_each_row_as_its_role_requires) {
    ASSERT_EQ(frame.bytes().size(), 15018U);
    std::set<int> seen;
    for (int row = 0; row < frame_height; ++row) {
        seen.insert(frame.fill_nibble(row));
    }
    if (GetParam().fill == Fill::Zero) {
        EXPECT_EQ(seen, std::set<int>{0});
    } else {
        EXPECT_LE(*seen.rbegin(), 5);
        EXPECT_GT(seen.size(), 1U) << "expected stray values, found one value only";
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameBitmap, ::testing::ValuesIn(frame_cases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             std::string name = std::filesystem::path{info.param.file}.stem().string();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// --- Relations between the frames ----------------------------------------

TEST(FrameRelations, blue_flash_is_the_red_flash_recoloured_pixel_for_pixel) {
    const Grid red = FrameFile{"flash-red.bmp"}.pixels();
    const Grid blue = FrameFile{"flash-blue.bmp"}.pixels();
    ASSERT_EQ(red.cells.size(), blue.cells.size());
    // Red entry 3 is both the field and the red details; the field is the
    // part of it that reaches the picture's edge.
    const Regions red_areas = regions_of(red, 3);
    constexpr std::array<int, 6> plain_mapping{-1, 0, 3, -1, 11, 11};  // by red entry; 3 handled apart
    for (std::size_t i = 0; i < red.cells.size(); ++i) {
        const int from = red.cells[i];
        ASSERT_TRUE(from >= 1 && from <= 5) << "red frame pixel " << i << " uses entry " << from;
        int expected = plain_mapping.at(static_cast<std::size_t>(from));
        if (from == 3) {
            expected = red_areas.touches_edge[static_cast<std::size_t>(red_areas.label[i])] ? 12 : 9;
        }
        ASSERT_EQ(blue.cells[i], expected) << "pixel " << i % frame_width << "," << i / frame_width;
    }
}

TEST(FrameRelations, red_flash_has_red_details_inside_the_character) {
    const Regions red_areas = regions_of(FrameFile{"flash-red.bmp"}.pixels(), 3);
    EXPECT_GE(enclosed_region_count(red_areas), 2) << "expected at least the two cheeks";
}

struct SilhouetteCase {
    const char* silhouette;
    const char* pose;
};

void PrintTo(const SilhouetteCase& c, std::ostream* out) { *out << c.silhouette << " of " << c.pose; }

class Silhouette : public ::testing::TestWithParam<SilhouetteCase> {};

TEST_P(Silhouette, is_white_exactly_where_the_pose_shows_the_character) {
    const Grid mask = FrameFile{GetParam().silhouette}.pixels();
    const Grid pose = FrameFile{GetParam().pose}.pixels();
    ASSERT_EQ(mask.cells.size(), pose.cells.size());
    for (std::size_t i = 0; i < mask.cells.size(); ++i) {
        ASSERT_EQ(mask.cells[i], pose.cells[i] == 0 ? 0 : 1) << "pixel " << i % frame_width << "," << i / frame_width;
    }
}

INSTANTIATE_TEST_SUITE_P(Poses, Silhouette,
                         ::testing::Values(SilhouetteCase{"silhouette-a.bmp", "idle-a.bmp"},
                                           SilhouetteCase{"silhouette-b.bmp", "idle-b.bmp"}),
                         [](const ::testing::TestParamInfo<SilhouetteCase>& info) {
                             return std::string{info.index == 0 ? "pose_a" : "pose_b"};
                         });

class HeadBob : public ::testing::Test {
protected:
    Grid pose_a = FrameFile{"idle-a.bmp"}.pixels();
    Grid pose_b = FrameFile{"idle-b.bmp"}.pixels();

    int differing_pixels(int first_row, int last_row, int shift_a) const {
        int count = 0;
        for (int row = first_row; row <= last_row; ++row) {
            for (int col = 0; col < frame_width; ++col) {
                count += pose_b.at(col, row) != pose_a.at(col, row + shift_a) ? 1 : 0;
            }
        }
        return count;
    }

    // Pixels of `entry` in one pose, as (col, row) pairs, rows moved by `shift`.
    static std::set<std::pair<int, int>> pixels_of(const Grid& grid, int entry, int shift) {
        std::set<std::pair<int, int>> found;
        for (int row = 0; row < grid.height; ++row) {
            for (int col = 0; col < grid.width; ++col) {
                if (grid.at(col, row) == entry) {
                    found.emplace(col, row + shift);
                }
            }
        }
        return found;
    }
};

TEST_F(HeadBob, leaves_the_lower_body_unchanged) { EXPECT_EQ(differing_pixels(112, 148, 0), 0); }

TEST_F(HeadBob, changes_only_a_few_pixels_just_under_the_head) {
    const int changed = differing_pixels(100, 111, 0);
    EXPECT_GT(changed, 0);
    EXPECT_LE(changed, 40);
}

TEST_F(HeadBob, raises_the_eyes_by_six_rows) {
    const auto eyes_a = pixels_of(pose_a, 6, -6);
    EXPECT_FALSE(eyes_a.empty());
    EXPECT_EQ(pixels_of(pose_b, 6, 0), eyes_a);
}

TEST_F(HeadBob, draws_the_mouth_differently) {
    // Cheeks, nose and pupils move up unchanged; what differs among the dark
    // and red pixels once the head is aligned is the mouth.
    int changed = 0;
    for (const int entry : {1, 3}) {
        const auto raised_a = pixels_of(pose_a, entry, -6);
        const auto b = pixels_of(pose_b, entry, 0);
        std::vector<std::pair<int, int>> only_in_one;
        std::set_symmetric_difference(raised_a.begin(), raised_a.end(), b.begin(), b.end(),
                                      std::back_inserter(only_in_one));
        changed += static_cast<int>(only_in_one.size());
    }
    EXPECT_GT(changed, 20);
}

// --- Icon ------------------------------------------------------------------

constexpr int icon_side = 32;
constexpr std::size_t icon_pixel_offset = 126;
constexpr std::size_t icon_mask_offset = 638;

const std::vector<HeaderField> icon_header_fields{
    {"reserved", 0, 2, 0},
    {"type", 2, 2, 1},
    {"image count", 4, 2, 1},
    {"width", 6, 1, 32},
    {"height", 7, 1, 32},
    {"colour count", 8, 1, 16},
    {"entry reserved", 9, 1, 0},
    {"entry planes", 10, 2, 0},
    {"entry bits per pixel", 12, 2, 0},
    {"image bytes", 14, 4, 744},
    {"offset of the image", 18, 4, 22},
    {"header size", 22, 4, 40},
    {"image width", 26, 4, 32},
    {"image height (colour and mask rows)", 30, 4, 64},
    {"planes", 34, 2, 1},
    {"bits per pixel", 36, 2, 4},
    {"compression", 38, 4, 0},
    {"pixel bytes", 42, 4, 512},
    {"horizontal pixels per metre", 46, 4, 0},
    {"vertical pixels per metre", 50, 4, 0},
    {"colours used", 54, 4, 0},
    {"important colours", 58, 4, 0},
};

class Icon : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(bytes.size(), 766U); }

    [[nodiscard]] Grid pixels() const { return unpack_pixels(bytes, icon_pixel_offset, icon_side, icon_side, 16); }

    Bytes bytes = read_file(resources_dir / "lumitrox.ico");
};

TEST_F(Icon, has_the_single_image_icon_layout) {
    for (const auto& field : icon_header_fields) {
        EXPECT_EQ(little_endian(bytes, field.offset, field.size), field.value) << field.name;
    }
}

TEST_F(Icon, uses_the_standard_colour_table) { EXPECT_EQ(colour_table_at(bytes, 62), standard_colours); }

TEST_F(Icon, is_fully_opaque) {
    EXPECT_TRUE(std::all_of(bytes.begin() + icon_mask_offset, bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(Icon, uses_only_black_red_yellow_and_white) { EXPECT_EQ(entries_used(pixels()), (std::set<int>{0, 9, 11, 15})); }

TEST_F(Icon, shows_a_face_filling_the_square_on_white) {
    const Grid icon = pixels();
    const Box face = bounding_box_of_all_but(icon, 15);
    EXPECT_GE(face.right - face.left + 1, 28) << face;
    EXPECT_GE(face.bottom - face.top + 1, 28) << face;
    for (int col = 0; col < icon_side; ++col) {
        EXPECT_EQ(icon.at(col, 0), 15) << "top edge, column " << col;
    }
    for (const int side : {0, icon_side - 1}) {
        int white = 0;
        for (int row = 0; row < icon_side; ++row) {
            white += icon.at(side, row) == 15 ? 1 : 0;
        }
        EXPECT_GT(white, 0) << "no white along column " << side;
    }
}

TEST_F(Icon, has_two_white_eyes_and_two_red_cheeks) {
    const Grid icon = pixels();
    EXPECT_EQ(enclosed_region_count(regions_of(icon, 15)), 2);
    const Regions cheeks = regions_of(icon, 9);
    EXPECT_EQ(cheeks.touches_edge.size(), 2U);
    EXPECT_EQ(enclosed_region_count(cheeks), 2);
}

}  // namespace
