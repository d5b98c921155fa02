// Toolbar 128 and icon 128: pictures of our own, 16-colour palette. '.' is the
// grey background, which the toolbar shows as its own button face.

#include "res/Resources.h"

namespace res {
namespace {

// The pictures keep one row of pixels a line.
// clang-format off
const char* const kOpenFolder[] = {
    "16 15 4 1",
    ". c None",
    "k c #000000",
    "o c #808000",
    "y c #FFFF00",
    "................",
    "..........kkk...",
    ".........k...k.k",
    "..............kk",
    ".kkk.........kkk",
    "kyyyk...........",
    "kyyyykkkkkkk....",
    "kyyyyyyyyyyk....",
    "kyyykkkkkkkkkkk.",
    "kyykoooooooooook",
    "kykoooooooooook.",
    "kkoooooooooook..",
    "kkkkkkkkkkkkk...",
    "................",
    "................"
};

// In XPM the first string gives width, height, number of colours and characters per pixel. Here
// that is 16, 15, 5 and 1, so 5 colour lines and 15 rows of 16 characters must follow, 21 strings
// in all. Adding a colour means raising the 5 as well.
const char* const kFloppy[] = {
    "16 15 5 1",
    ". c None",
    "k c #000000",
    "l c #C0C0C0",
    "n c #000080",
    "w c #FFFFFF",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".knkwwwwwwwwknk.",
    ".knkwwwwwwwwknk.",
    ".knkwwwwwwwwknk.",
    ".knkwwwwwwwwknk.",
    ".knnkkkkkkkkknk.",
    ".knnnnnnnnnnnnk.",
    ".knnkkkkkkkknnk.",
    ".knnkllllnllknk.",
    ".knnkllllnllknk.",
    ".knnkllllnllknk.",
    "..kkkkkkkkkkkkk.",
    "................",
    "................"
};

// Four colours make this 1 + 4 + 15 = 20 strings. The drawing touches all four edges, so it has no
// room to be shifted within its 16 by 15 pixels.
const char* const kHammer[] = {
    "16 15 4 1",
    ". c None",
    "k c #000000",
    "o c #808000",
    "y c #FFFF00",
    "......kyyk......",
    ".....kyyyyk.....",
    "......kyyyyk....",
    "......kyyyyyk...",
    ".......kyyyyyk..",
    "........kyyyyyk.",
    ".......kooyyyyyk",
    "......koookyyyyy",
    ".....koook.kyyyk",
    "....koook...kkk.",
    "...koook........",
    "..koook.........",
    ".koook..........",
    "koook...........",
    ".kok............"
};

// Red, 'r', is used only for the tick across the sheet. FindToolbar() pairs this picture with
// ID_RUN_CHECKED.
const char* const kTickedSheet[] = {
    "16 15 4 1",
    ". c None",
    "k c #000000",
    "r c #FF0000",
    "w c #FFFFFF",
    "..kkkkkkkk......",
    "..kwwwwwwkk.....",
    "..kwwwwwwkwk....",
    "..kwwwwwwkkkk...",
    "..kwwwwwwwwwk...",
    "..kwwwwwwwwrk...",
    "..kwwwwwwwrrk...",
    "..kwwwwwwrrwk...",
    "..krwwwwrrwwk...",
    "..krrwwrrwwwk...",
    "..kwrrrrwwwwk...",
    "..kwwrrwwwwwk...",
    "..kwwwwwwwwwk...",
    "..kkkkkkkkkkk...",
    "................"
};

// Three overlapping sheets, the front one with grey lines in 'g'; FindToolbar() pairs it with
// ID_RUN_ALL.
const char* const kSheetStack[] = {
    "16 15 4 1",
    ". c None",
    "g c #808080",
    "k c #000000",
    "w c #FFFFFF",
    ".......kkkkkkkk.",
    ".......kwwwwwwk.",
    "....kkkkkkkkwwk.",
    "....kwwwwwwkwwk.",
    ".kkkkkkkkwwkwwk.",
    ".kwwwwwwkwwkwwk.",
    ".kwggggwkwwkwwk.",
    ".kwwwwwwkwwkwwk.",
    ".kwggggwkwwkwwk.",
    ".kwwwwwwkwwkkkk.",
    ".kwggggwkwwk....",
    ".kwwwwwwkkkk....",
    ".kwwwwwwk.......",
    ".kkkkkkkk.......",
    "................"
};

// The dots inside the curve of the mark are transparent like those around it, so the button face
// shows through there too. With three colours it has 1 + 3 + 15 = 19 strings.
const char* const kQuestion[] = {
    "16 15 3 1",
    ". c None",
    "k c #000000",
    "y c #FFFF00",
    "......kkkkkk....",
    ".....kyyyyyyk...",
    "....kyyykkyyyk..",
    "....kyyk..kyyk..",
    ".....kk...kyyk..",
    ".........kyyk...",
    "........kyyk....",
    ".......kyyk.....",
    ".......kyyk.....",
    "........kk......",
    ".......kkkk.....",
    ".......kyyk.....",
    ".......kyyk.....",
    "........kk......",
    "................"
};

// Twice as wide as the button pictures: 32 by 32 with 5 colours, so 1 + 5 + 32 = 38 strings.
// Colour keys are case-sensitive; green is the capital 'G', and a small 'g' in a row would have no
// colour defined.
const char* const kAppIcon[] = {
    "32 32 5 1",
    ". c None",
    "G c #00FF00",
    "k c #000000",
    "o c #808000",
    "y c #FFFF00",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "..kkkkkkkkkkkk..................",
    "..kyyyyyyyyyyk..................",
    "..kyyyyyyyyyyk..................",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    "..kyyyyyyyyyyyyyyyyyyyyyyyyyok..",
    "..kyyyyyyyyyyyyyyyyyyyyyyyyyok..",
    "..kyyyyyyyyyyyyykyyyyyyyyyyyok..",
    "..kyyyyyyyyyyyyykkyyyyyyyyyyok..",
    "..kyyyyyyyyyyyyykGkyyyyyyyyyok..",
    "..kyyyyyyyyyyyyykGGkyyyyyyyyok..",
    "..kyyykkkkkkkkkkkGGGkyyyyyyyok..",
    "..kyyykGGGGGGGGGGGGGGkyyyyyyok..",
    "..kyyykGGGGGGGGGGGGGGGkyyyyyok..",
    "..kyyykGGGGGGGGGGGGGGkyyyyyyok..",
    "..kyyykkkkkkkkkkkGGGkyyyyyyyok..",
    "..kyyyyyyyyyyyyykGGkyyyyyyyyok..",
    "..kyyyyyyyyyyyyykGkyyyyyyyyyok..",
    "..kyyyyyyyyyyyyykkyyyyyyyyyyok..",
    "..kyyyyyyyyyyyyykyyyyyyyyyyyok..",
    "..kyyyyyyyyyyyyyyyyyyyyyyyyyok..",
    "..kyyyyyyyyyyyyyyyyyyyyyyyyyok..",
    "..kooooooooooooooooooooooooook..",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    "................................",
    "................................",
    "................................"
};
// clang-format on

}  // namespace

// The 16 and 15 must match the size in each picture's first string. The 0 in the buttons has no
// picture, so after it the two lists are one place apart: ID_RUN_CHECKED is buttons[4], but its
// picture kTickedSheet is pictures[3]. Adding a button that is not a separator needs a picture at
// the matching place.
const Toolbar* FindToolbar(int id) {
    static const Toolbar mainBar{
        IDR_MAINFRAME, 16, 15,
        {ID_SETTINGS_OPEN, ID_SETTINGS_SAVE, ID_OPTIONS, 0, ID_RUN_CHECKED, ID_RUN_ALL, ID_MANUAL},
        {kOpenFolder, kFloppy, kHammer, kTickedSheet, kSheetStack, kQuestion}};
    // The toolbar is static, so the pointer stays valid for the rest of the run and the caller
    // must not free it.
    return id == IDR_MAINFRAME ? &mainBar : nullptr;
}

// Returns the array without its length. A reader has to take the count from the first string: for
// kAppIcon, strings 1 to 5 are the colours and 6 to 37 the rows. The data is static and not the
// caller's to free.
const char* const* IconXpm(int id) { return id == IDR_MAINFRAME ? kAppIcon : nullptr; }

}  // namespace res
