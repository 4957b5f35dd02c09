#pragma once
// Where everything of the month grid sits, in twips within the calendar picture. One table
// per kind of control; the face converts them to the screen's pixels when it lays itself out.

#include <array>

namespace FaceLayout {

struct Rect {
    int left, top, width, height;
};
struct HLine {
    int x1, x2, y;
};
struct VLine {
    int x, y1, y2;
};

inline constexpr Rect Picture{0, 0, 3750, 3225};
inline constexpr Rect LongDate{210, 60, 2535, 240};
inline constexpr Rect Time{585, 2925, 2460, 255};

// The weekday letters' names, as the design spells them; a screen reader finds them by these.
inline constexpr const char *LetterNames[7] = {"day_1", "day_2", "DAY_3", "DAY_4", "DAY_5", "DAY_6", "DAY_7"};
inline constexpr int LetterTop = 360;
inline constexpr int LetterHeight = 285;
inline constexpr int LetterWidth = 285;
inline constexpr std::array<int, 7> LetterLeft{330, 810, 1290, 1740, 2250, 2730, 3210};

// pic1 .. pic31: one-digit cells are narrower than two-digit ones.
inline constexpr int CellHeight = 330;
inline constexpr int NarrowCellWidth = 165;
inline constexpr int WideCellWidth = 330;
inline constexpr std::array<int, 5> CellRowTop{670, 1100, 1550, 2010, 2460};
inline constexpr std::array<int, 31> CellLeft{
    330, 810, 1290, 1770, 2250, 2760, 3210, //
    330, 810, 1200, 1680, 2160, 2640, 3120, //
    240, 720, 1200, 1680, 2160, 2640, 3120, //
    240, 720, 1200, 1680, 2190, 2670, 3120, //
    240, 720, 1200};

constexpr Rect cell(int day)
{
    return {CellLeft[day - 1], CellRowTop[(day - 1) / 7], day < 10 ? NarrowCellWidth : WideCellWidth,
            CellHeight};
}

// l_1 .. l_31, the red marks under days that hold appointments.
inline constexpr int MarkThickness = 30;
inline constexpr std::array<HLine, 31> Mark{{
    {300, 480, 1020}, {810, 960, 1020}, {1260, 1485, 1020}, {1740, 1935, 1020},
    {2220, 2415, 1020}, {2700, 2910, 1020}, {3165, 3435, 1020},
    {300, 495, 1440}, {780, 990, 1440}, {1215, 1530, 1440}, {1710, 1980, 1440},
    {2175, 2490, 1440}, {2670, 2970, 1440}, {3150, 3450, 1440},
    {270, 570, 1875}, {750, 1050, 1890}, {1215, 1530, 1890}, {1710, 2010, 1890},
    {2190, 2490, 1890}, {2670, 2955, 1875}, {3135, 3435, 1890},
    {255, 540, 2355}, {750, 1020, 2355}, {1200, 1530, 2355}, {1695, 2025, 2355},
    {2190, 2505, 2355}, {2670, 2940, 2355}, {3105, 3465, 2355},
    {240, 555, 2805}, {720, 1035, 2805}, {1215, 1500, 2805},
}};

// The white grid: Line1 .. Line8 run down, Line9 .. Line15 across.
inline constexpr int GridThickness = 15;
inline constexpr std::array<VLine, 8> GridDown{{
    {165, 315, 2865}, {630, 315, 2865}, {1110, 315, 2865}, {1590, 315, 2865},
    {2100, 315, 2865}, {2580, 315, 2865}, {3030, 315, 2865}, {3510, 315, 2865},
}};
inline constexpr std::array<HLine, 7> GridAcross{{
    {165, 3520, 315}, {165, 3520, 630}, {165, 3520, 1080}, {180, 3525, 1500},
    {165, 3520, 1950}, {165, 3520, 2430}, {135, 3520, 2880},
}};

} // namespace FaceLayout
