/*
 * nvpair.cpp — the NVPair facade over ADM_piTree, and get_gmtime.
 *
 * Every operation forwards to the ADM_pi_ functions; the facade adds the
 * list conversion step (a value becomes a list on first use), number
 * formatting, section objects and whole-object copying. Section objects are
 * NVPairs with owns_tree 0: they never release the tree they view.
 */
#include "conf/nvpair.h"

#include "conf/charconv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

/* A malloc'ed copy, or null for null. */
char *copy_text(const char *text)
{
    // Null is passed on as null because strdup needs a real string; an object without a file name
    // relies on this.
    return text ? strdup(text) : nullptr;
}

} // namespace

extern "C" void get_gmtime(char *buf, int size)
{
    // The stamp takes 15 characters and its terminator, so a size of 16 is enough while 15 yields
    // the empty text.
    if (!buf || size <= 0)
        return;
    time_t now = time(nullptr);
    struct tm utc;
    // strftime returns 0 when the result does not fit and leaves the buffer's content undefined,
    // hence the explicit empty text.
    if (!gmtime_r(&now, &utc) || strftime(buf, static_cast<size_t>(size), "%Y%m%d%H%M%SZ", &utc) == 0)
        buf[0] = '\0';
}

/* ---- construction and whole-object operations ---- */

NVPair::NVPair() : owns_tree(1), tree(nullptr), file(nullptr), format(0)
{
    init(nullptr);
}

NVPair::NVPair(const char *path) : owns_tree(1), tree(nullptr), file(nullptr), format(0)
{
    init(path);
}

// The copy owns its tree even when other is a section object, so later changes to it do not reach
// the parent's tree.
NVPair::NVPair(const NVPair &other)
    : owns_tree(1), tree(nullptr), id_(other.id_), file(nullptr), format(other.format)
{
    // The format is passed here because ADM_pi_copy does not carry it over. When other has no
    // tree, the copy stays an empty tree.
    tree = ADM_pi_init(nullptr, other.format);
    ADM_pi_copy(tree, other.tree);
    file = copy_text(other.file);
}

// With owns_tree 0 the destructor drops the pointer without releasing the tree, so deleting a
// section object leaves the parent's content intact.
NVPair::NVPair(ADM_piTree *subtree, const char *section_name, int mode)
    : owns_tree(0), tree(subtree), id_(section_name), file(nullptr), format(mode)
{
}

NVPair::~NVPair()
{
    releaseTree();
    free(file);
}

void NVPair::init(const char *path)
{
    /* The path may be this object's own file name: copy it first. */
    char *path_copy = copy_text(path);
    // The constructors set tree to null before they call init, so this first release has nothing
    // to free. On a section object it only detaches the view, and the parent keeps its subsection.
    releaseTree();
    tree = ADM_pi_init(path_copy, format);
    free(file);
    file = path_copy;
    owns_tree = 1;
}

void NVPair::releaseTree()
{
    if (owns_tree)
        ADM_pi_done(tree);
    tree = nullptr;
    owns_tree = 0;
}

NVPair &NVPair::operator=(const NVPair &other)
{
    // Without this test, self-assignment would drop the file name, which is cleared below.
    if (&other == this)
        return *this;
    /* Copy first: other may be a section object viewing this object's tree. */
    ADM_piTree *copy = ADM_pi_init(nullptr, format);
    ADM_pi_copy(copy, other.tree);
    QXString other_id = other.tree ? other.id_ : QXString();
    releaseTree();
    tree = copy;
    // A section object that is assigned to becomes an independent owner here; the parent's
    // subsection is not changed.
    owns_tree = 1;
    free(file);
    file = nullptr;
    id_ = other_id;
    return *this;
}

void NVPair::clear()
{
    if (tree) {
        // The format must be reset before init, which builds the new tree with the current one.
        format = 0;
        init(nullptr);
    }
    id_.clear();
    free(file);
    file = nullptr;
    format = 0;
}

void NVPair::read(const char *path)
{
    id_.clear();
    init(path);
}

void NVPair::id(const char *text)
{
    id_ = text;
}

bool NVPair::isEmpty() const
{
    // A subsection counts as content even if it holds nothing itself.
    return !tree || (!tree->time_stamp && tree->value_count == 0 && tree->bool_count == 0 &&
                     tree->list_count == 0 && tree->section_count == 0);
}

char *NVPair::timeStamp() const
{
    return tree ? ADM_pi_when(tree) : nullptr;
}

void NVPair::stampTime()
{
    char stamp[1024];
    get_gmtime(stamp, sizeof stamp);
    ADM_pi_timeStamp(tree, stamp);
}

void NVPair::setFormat(int mode)
{
    // Both copies are needed: the field governs the next read and is handed to new section
    // objects, while the tree's own format governs how it is written.
    format = mode;
    ADM_pi_setFormat(tree, mode);
}

int NVPair::write() const
{
    return write(file);
}

int NVPair::write(const char *path) const
{
    return tree ? ADM_pi_write(tree, path) : -1;
}

/* ---- values ---- */

char *NVPair::get(const char *name) const
{
    // The text belongs to the tree and must not be freed; replacing or removing the value
    // invalidates it. Names compare without regard to case, and the first match wins.
    return ADM_pi_value(tree, name);
}

void NVPair::set(const char *name, const char *value)
{
    // Only values are searched, not lists. If list L holds a and b, setting L to "b,c" adds a
    // separate value, and the next converting call merges it, giving a, b, c.
    ADM_pi_setValue(tree, name, value);
}

void NVPair::set(const char *name, int value)
{
    set(name, static_cast<long>(value));
}

void NVPair::set(const char *name, long value)
{
    // A 64-bit long needs at most 20 characters with its sign, plus the terminator, so 32 bytes
    // hold any value.
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    set(name, text);
}

void NVPair::set(const char *name, unsigned long value)
{
    char text[32];
    snprintf(text, sizeof text, "%lu", value);
    set(name, text);
}

void NVPair::set(const char *name, const QXString &value)
{
    set(name, static_cast<const char *>(value));
}

void NVPair::set(const char *section, const char *name, const char *value)
{
    if (!section)
        return;
    NVPair *part = createSection(section);
    if (part) {
        part->set(name, value);
        // Only the view is deleted; the value was stored directly in this object's tree.
        delete part;
    }
}

void NVPair::set(const char *section, const char *name, const QXString &value)
{
    set(section, name, static_cast<const char *>(value));
}

void NVPair::set(const char *section, const char *name, int value)
{
    set(section, name, static_cast<long>(value));
}

void NVPair::set(const char *section, const char *name, long value)
{
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    set(section, name, static_cast<const char *>(text));
}

void NVPair::remove(const char *name)
{
    // Only the first value of that name goes. The reader keeps repeated names, so get may then
    // find the next one.
    ADM_pi_delValue(tree, name);
}

/* A null name names no value: the whole-tree form of ADM_pi_convertEncoding
 * is not reached through the facade. */
void NVPair::toUTF8(const char *name)
{
    if (name != nullptr)
        ADM_pi_convertEncoding(tree, name, ADM_PI_TO_UTF8);
}

void NVPair::toLocal(const char *name)
{
    if (name != nullptr)
        ADM_pi_convertEncoding(tree, name, ADM_PI_TO_LOCAL);
}

void NVPair::rename(const char *old_name, const char *new_name)
{
    // The first matching value is renamed, or failing that the first boolean; only when neither
    // exists are all lists and sections of that name renamed.
    ADM_pi_rename(tree, old_name, new_name);
}

int NVPair::numName() const
{
    return tree ? tree->value_count : 0;
}

char *NVPair::name(int index) const
{
    if (!tree || index < 0 || index >= tree->value_count)
        return nullptr;
    return tree->value_names[index];
}

/* ---- lists ---- */

bool NVPair::inList(const char *list, const char *item) const
{
    // A null item must stop here, since ADM_pi_canDo would then look up a boolean instead of a
    // list.
    if (!list || !item)
        return false;
    // The conversion changes the tree even though the method is const. A value "a, b a" becomes a
    // list of a and b, as repeated items are dropped, and numName falls by one.
    ADM_pi_2List(tree, list);
    return ADM_pi_canDo(tree, list, item) == 1;
}

bool NVPair::listExists(const char *list) const
{
    // An existing list without items also gives false, as does one still stored as a value.
    return ADM_pi_list(tree, list, nullptr) > 0;
}

int NVPair::numListItems(const char *list) const
{
    ADM_pi_2List(tree, list);
    int count = ADM_pi_list(tree, list, nullptr);
    return count < 0 ? 0 : count;
}

char *NVPair::getListItem(const char *list, int index) const
{
    ADM_pi_2List(tree, list);
    char **items = nullptr;
    int count = ADM_pi_list(tree, list, &items);
    // An absent list gives count -1, so this test rejects every index. The returned item belongs
    // to the tree.
    if (index < 0 || index >= count)
        return nullptr;
    return items[index];
}

char **NVPair::getListItems(const char *list) const
{
    ADM_pi_2List(tree, list);
    char **items = nullptr;
    int count = ADM_pi_list(tree, list, &items);
    if (count <= 0)
        return nullptr;
    // The extra zeroed element ends the array, and since unfilled slots are null too,
    // freeListItems can release a partly filled copy.
    char **copy = static_cast<char **>(calloc(static_cast<size_t>(count) + 1, sizeof(char *)));
    if (!copy)
        return nullptr;
    for (int i = 0; i < count; i++) {
        copy[i] = copy_text(items[i]);
        if (!copy[i]) {
            freeListItems(copy);
            return nullptr;
        }
    }
    return copy;
}

void NVPair::freeListItems(char **items)
{
    if (!items)
        return;
    for (char **p = items; *p; p++)
        free(*p);
    free(items);
}

void NVPair::add(const char *list, const char *item)
{
    if (!list || !item)
        return;
    ADM_pi_2List(tree, list);
    ADM_pi_setCapability(tree, list, item);
}

void NVPair::add(const char *list, const QXString &item)
{
    add(list, static_cast<const char *>(item));
}

void NVPair::add(const char *list, const char *const *items)
{
    if (!items)
        return;
    for (const char *const *p = items; *p; p++)
        add(list, *p);
}

void NVPair::add(const char *section, const char *list, const char *item)
{
    if (!section)
        return;
    NVPair *part = createSection(section);
    if (part) {
        part->add(list, item);
        delete part;
    }
}

void NVPair::add(const char *section, const char *list, const QXString &item)
{
    add(section, list, static_cast<const char *>(item));
}

void NVPair::add(const char *section, const char *list, const char *const *items)
{
    if (!section)
        return;
    NVPair *part = createSection(section);
    if (part) {
        part->add(list, items);
        delete part;
    }
}

void NVPair::delList(const char *list)
{
    // Without the conversion, a list still stored as a value would not be found and would survive
    // the deletion.
    ADM_pi_2List(tree, list);
    ADM_pi_delList(tree, list);
}

void NVPair::delListItem(const char *list, const char *item)
{
    ADM_pi_2List(tree, list);
    // Deleting the last item leaves an empty list behind, which numList still counts.
    ADM_pi_delCapability(tree, list, item);
}

int NVPair::numList() const
{
    // The reader stores lists as values, so they are counted by numName until a list operation
    // converts them.
    return tree ? tree->list_count : 0;
}

char *NVPair::list(int index) const
{
    if (!tree || index < 0 || index >= tree->list_count)
        return nullptr;
    return tree->lists[index].name;
}

/* ---- sections ---- */

int NVPair::numSections() const
{
    return tree ? tree->section_count : 0;
}

NVPair *NVPair::getSection(const char *name)
{
    ADM_piTree *sub = ADM_pi_section(tree, name);
    if (!sub)
        return nullptr;
    // The result is also null when the allocation fails, so null does not prove that the section
    // is absent.
    return new (std::nothrow) NVPair(sub, name, format);
}

NVPair *NVPair::getSection(int index)
{
    ADM_piTree *sub = ADM_pi_nsection(tree, index);
    if (!sub)
        return nullptr;
    return new (std::nothrow) NVPair(sub, ADM_pi_sectName(tree, index), format);
}

NVPair *NVPair::createSection(const char *name)
{
    if (!name)
        return nullptr;
    NVPair *part = getSection(name);
    if (part)
        return part;
    NVPair empty;
    addSection(name, &empty);
    // The lookup is repeated because addSection returns nothing; if the section could not be
    // added, this yields null, which the callers test for.
    return getSection(name);
}

void NVPair::addSection(const char *name, const NVPair *source)
{
    if (!source || !tree)
        return;
    if (name) {
        /* The source may view the very subsection that is replaced: take a
         * copy of it before that subsection is released. */
        ADM_piTree *copy = ADM_pi_init(nullptr, 0);
        ADM_pi_copy(copy, source->tree);
        // The name may be the section's own stored text, which ADM_pi_delSection frees before the
        // name is used again.
        char *name_copy = copy_text(name);
        ADM_pi_delSection(tree, name_copy);
        // The replacement is appended, so it becomes the last section and the indexes of those
        // after the old one shift down.
        ADM_piTree *sub = ADM_pi_addSection(tree, name_copy);
        ADM_pi_copy(sub, copy);
        ADM_pi_done(copy);
        free(name_copy);
        return;
    }
    if (source == this || source->tree == tree)
        return; /* merging an object into itself changes nothing */
    ADM_piTree *from = source->tree;
    if (!from)
        return;
    // Going through set makes a source value replace the one of the same name here; a list the
    // source still stores as a value is therefore replaced, not merged.
    for (int i = 0; i < from->value_count; i++)
        set(from->value_names[i], from->value_texts[i]);
    // Going through add first converts a value of the same name here, then adds only the items not
    // yet present.
    for (int i = 0; i < from->list_count; i++)
        for (int j = 0; j < from->lists[i].item_count; j++)
            add(from->lists[i].name, from->lists[i].items[j]);
}
