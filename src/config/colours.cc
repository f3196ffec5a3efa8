// The colour table and the `colours` section of the settings file.
#include "config/colours.h"

#include "config/ini.h"

namespace vorn {

Colours g_colours;
const char kColourSection[] = "colours";

namespace {

// Element names, in element order, with the colour and the monochrome value.
const ColourDef kColourDefs[CLR_COUNT] = {
    {"pointer-marked-dir", 0x3A, 0x70},
    {"pointer-marked", 0x3E, 0x70},
    {"pointer-dir", 0x31, 0x70},
    {"pointer", 0x30, 0x70},
    {"pointer-desc", 0x30, 0x70},
    {"marked-dir", 0x0A, 0x0F},
    {"marked", 0x0E, 0x0F},
    {"dir", 0x02, 0x07},
    {"regular-file", 0x07, 0x07},
    {"file-description", 0x06, 0x07},
    {"background", 0x07, 0x07},
    {"status", 0x17, 0x07},
    {"status-local", 0x1F, 0x07},
    {"transfer-status", 0x17, 0x07},
    {"help", 0x30, 0x70},
    {"dialog-box-text", 0x17, 0x70},
    {"dialog-box-text-warn", 0x47, 0x70},
    {"dialog-box-selected", 0x70, 0x07},
    {"dialog-box-entryfield", 0x30, 0x07},
    {"controlconn-header", 0x17, 0x70},
    {"controlconn-respline", 0x07, 0x07},
    {"controlconn-command", 0x0A, 0x0F},
    {"controlconn-comment", 0x0C, 0x0F},
    {"bookmark-background", 0x70, 0x70},
    {"bookmark-pointer", 0x30, 0x07},
    {"bookmark-hostpath", 0x74, 0x70},
    {"bookmark-hostpath-pointer", 0x34, 0x0F},
    {"viewer-text", 0x07, 0x07},
    {"viewer-header", 0x30, 0x70},
    {"viewer-foundtext", 0x0C, 0x0F},
    {"menu-main", 0x70, 0x70},
    {"menu-main-disabled", 0x78, 0x70},
    {"menu-main-hotkey", 0x7C, 0x07},
    {"menu-cursor", 0x07, 0x07},
    {"menu-cursor-hotkey", 0x0A, 0x0F},
    {"menu-cursor-disabled", 0x08, 0x07},
};

// The built-in values are in effect before any settings file is read.
struct DefaultsAtStart {
    DefaultsAtStart() { set_colour_defaults(false); }
} g_defaults_at_start;

}  // namespace

std::span<const ColourDef> colour_table() {
    return kColourDefs;
}

void set_colour_defaults(bool mono) {
    for (int i = 0; i < CLR_COUNT; i++) {
        g_colours.attr[i] = mono ? kColourDefs[i].mono : kColourDefs[i].colour;
    }
}

// dir = 1E   (yellow on blue: background digit first)
void load_colours(std::string_view ini, bool mono) {
    set_colour_defaults(mono);
    if (mono) return;
    for (int i = 0; i < CLR_COUNT; i++) {
        uint8_t v;
        if (ini_get_colour(ini, kColourSection, kColourDefs[i].name, 1, &v)) g_colours.attr[i] = v;
    }
}

uint8_t colour(int element) {
    if (element < 0 || element >= CLR_COUNT) return g_colours.attr[CLR_BACKGROUND];
    return g_colours.attr[element];
}

}  // namespace vorn
