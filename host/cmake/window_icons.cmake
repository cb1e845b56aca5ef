# Writes a C++ source holding the drawn icons as PNG bytes, so the window sets its icons without
# loading an SVG renderer. Inputs: ICON_DIR (holding <size>.png), SIZES (a list), OUTPUT.
set(arrays "")
set(table "")
foreach(size ${SIZES})
  file(READ ${ICON_DIR}/${size}.png hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char png_${size}[] = {${bytes}};\n")
  string(APPEND table "    {${size}, png_${size}, sizeof png_${size}},\n")
endforeach()
set(text "// Generated from page/mark.svg at build time; do not edit.
#include \"window_icons.hpp\"

namespace elvo::host {
namespace {
${arrays}} // namespace

const std::vector<IconPng> WINDOW_ICONS = {
${table}};

} // namespace elvo::host
")
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
