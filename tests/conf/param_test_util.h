// Helpers shared by the parameter file tests: scratch files and a compact
// dump of a tree that tests compare with expected texts.
#ifndef OST_TESTS_CONF_PARAM_TEST_UTIL_H
#define OST_TESTS_CONF_PARAM_TEST_UTIL_H

#include "conf/param_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace ost_test {

// A file in a private scratch directory, removed with the object.
class ScratchFile {
public:
    ScratchFile()
    {
        char dir_template[] = "/tmp/ost-conf-XXXXXX";
        dir_ = mkdtemp(dir_template);
        path_ = dir_ + "/file";
    }
    explicit ScratchFile(const std::string &content) : ScratchFile() { write(content); }
    ~ScratchFile()
    {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    void write(const std::string &content) const
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::string read() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    const char *path() const { return path_.c_str(); }

private:
    std::string dir_, path_;
};

// One line per entry, in the tree's array order:
//   T<stamp>  V<name>=<value>  B<name>=<flag>  L<name>:<item>|<item>
// and each subsection as "S<name>{" ... "}" with its own entries inside.
inline std::string dump(const ADM_piTree *tree)
{
    std::string out;
    if (tree->time_stamp)
        out += "T" + std::string(tree->time_stamp) + "\n";
    for (int i = 0; i < tree->value_count; i++)
        out += "V" + std::string(tree->value_names[i]) + "=" +
               (tree->value_texts[i] ? tree->value_texts[i] : "<null>") + "\n";
    for (int i = 0; i < tree->bool_count; i++)
        out += "B" + std::string(tree->bool_names[i]) + "=" + std::to_string(tree->bool_flags[i]) + "\n";
    for (int i = 0; i < tree->list_count; i++) {
        out += "L" + std::string(tree->lists[i].name) + ":";
        for (int j = 0; j < tree->lists[i].item_count; j++)
            out += (j ? "|" : "") + std::string(tree->lists[i].items[j]);
        out += "\n";
    }
    for (int i = 0; i < tree->section_count; i++)
        out += "S" + std::string(tree->sections[i].name) + "{\n" + dump(tree->sections[i].tree) + "}\n";
    return out;
}

// Reads content as a parameter file in the given mode and dumps the tree.
inline std::string read_dump(const std::string &content, int mode)
{
    ScratchFile file(content);
    ADM_piTree *tree = ADM_pi_init(file.path(), mode);
    std::string out = dump(tree);
    ADM_pi_done(tree);
    return out;
}

// A stable test name made of a case's description: letters and digits
// kept, every other run of characters one underscore ("mode 1: key with
// blanks" gives "mode_1_key_with_blanks").
inline std::string test_name_of(const std::string &what)
{
    std::string name;
    for (unsigned char c : what) {
        if (std::isalnum(c))
            name += static_cast<char>(c);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "case" : name;
}

} // namespace ost_test

#endif
