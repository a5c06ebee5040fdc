// Which components an install cache's "Components" value selects.
#include "conf/nvpair.h"
#include "driver/setupjre.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks which flags setupjre_select_components sets for a section's "Components" value.
// selected_by omits the key for a null value and presets each flag to 7, so a flag left unwritten
// shows up in the comparison.
std::vector<int> selected_by(const char *components)
{
    NVPair section;
    if (components)
        section.set("Components", components);
    int selected[COMPONENT_COUNT];
    for (int &flag : selected)
        flag = 7;
    setupjre_select_components(&section, selected);
    return std::vector<int>(selected, selected + COMPONENT_COUNT);
}

TEST(SelectComponents, FromTheComponentsValue)
{
    struct Case {
        const char *value;
        std::vector<int> selected;
    };
    // Blanks and commas separate names, and case does not matter. Names must match whole:
    // "javascript" does not select java, nor "jr" the jre.
    const Case cases[] = {
        {"svrcore, JRE, java", {1, 1, 0, 1, 0, 0, 0, 0}},
        {"jre,jdk", {0, 1, 1, 0, 0, 0, 0, 0}},
        {"svrcore jre jdk java ssjsdb webpub snmp wai", {1, 1, 1, 1, 1, 1, 1, 1}},
        {"javascript, jr", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"jre\tjdk", {0, 0, 0, 0, 0, 0, 0, 0}}, // a tab does not separate
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selected_by(c.value), c.selected) << (c.value ? c.value : "(none)");
}

} // namespace
