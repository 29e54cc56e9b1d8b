// The removal walk on a made-up tree that resolves links as a disk does: a
// link met in the middle of a path is followed, a link named last is the
// link itself, and listing a link lists what it points to. A walk that went
// through a link would therefore empty the folder outside that the link
// points to, which is what these tests watch.
//
// Wide names are L"..." literals only: the wide libc functions do not agree
// with a 16-bit wchar_t on this host.
#include "platform/tree_removal.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Name = std::u16string;

Name N(const wchar_t* text) { return Name(reinterpret_cast<const char16_t*>(text)); }

struct FakeEntry {
  TreeEntry kind;
  Name target;  // of a link: the full name it points to
};

class FakeTree {
 public:
  struct Node {
    Name name;  // resolved, or empty when nothing is open
  };

  std::map<Name, FakeEntry> entries;  // full names, '\' between components
  std::set<Name> locked;              // entries whose removal fails
  std::vector<Name> listed;           // every folder listed, resolved

  void Folder(const wchar_t* name) { entries[N(name)] = {TreeEntry::Folder, {}}; }
  void File(const wchar_t* name) { entries[N(name)] = {TreeEntry::File, {}}; }
  void Link(const wchar_t* name, const wchar_t* target) { entries[N(name)] = {TreeEntry::Link, N(target)}; }
  bool Has(const wchar_t* name) const { return entries.count(N(name)) != 0; }

  bool Open(const wchar_t* path, Node& node, TreeEntry& kind) {
    node.name = Resolve(N(path), false);
    auto found = entries.find(node.name);
    if (found == entries.end()) return false;
    kind = found->second.kind;
    return true;
  }

  template <class F>
  void ForEachChild(const wchar_t* folder, F each) {
    const Name resolved = Resolve(N(folder), true);
    listed.push_back(resolved);
    std::vector<Name> children;
    for (const auto& [name, entry] : entries) {
      if (name.size() > resolved.size() + 1 && name.compare(0, resolved.size(), resolved) == 0 &&
          name[resolved.size()] == u'\\' && name.find(u'\\', resolved.size() + 1) == Name::npos) {
        children.push_back(name.substr(resolved.size() + 1));
      }
    }
    for (const Name& child : children) each(reinterpret_cast<const wchar_t*>(child.c_str()));
  }

  bool Remove(const wchar_t* path, Node& node) {
    EXPECT_EQ(Resolve(N(path), false), node.name) << "removes the entry it opened";
    if (locked.count(node.name) != 0) return false;
    if (entries.at(node.name).kind == TreeEntry::Folder) {
      for (const auto& entry : entries) {
        if (entry.first.size() > node.name.size() && entry.first.compare(0, node.name.size(), node.name) == 0 &&
            entry.first[node.name.size()] == u'\\') {
          return false;  // not empty
        }
      }
    }
    entries.erase(node.name);
    return true;
  }

 private:
  // Follows every link on the way; the last one only when asked to.
  Name Resolve(const Name& path, bool followLast) const {
    Name done;
    size_t start = 0;
    for (int hops = 0; hops < 40; ++hops) {
      const size_t end = path.find(u'\\', start);
      const Name part = path.substr(start, end == Name::npos ? Name::npos : end - start);
      done = done.empty() ? part : done + u'\\' + part;
      const bool last = end == Name::npos;
      auto found = entries.find(done);
      if (found != entries.end() && found->second.kind == TreeEntry::Link && (!last || followLast)) {
        done = found->second.target;
      }
      if (last) return done;
      start = end + 1;
    }
    return done;
  }
};

// The outside world a planted link may point to.
void AddOutside(FakeTree& tree) {
  tree.Folder(L"C:\\Users\\me\\Documents");
  tree.File(L"C:\\Users\\me\\Documents\\thesis.doc");
  tree.Folder(L"C:\\Users\\me\\Documents\\old");
  tree.File(L"C:\\Users\\me\\Documents\\old\\letter.txt");
  tree.File(L"C:\\Windows\\win.ini");
}

bool OutsideIntact(const FakeTree& tree) {
  return tree.Has(L"C:\\Users\\me\\Documents\\thesis.doc") && tree.Has(L"C:\\Users\\me\\Documents\\old\\letter.txt") &&
         tree.Has(L"C:\\Windows\\win.ini");
}

bool Remove(FakeTree& tree, const wchar_t* root, size_t capacity = 260) {
  std::vector<wchar_t> path(capacity, 0);
  const Name name = N(root);
  for (size_t i = 0; i < name.size() && i + 1 < capacity; ++i) path[i] = static_cast<wchar_t>(name[i]);
  const bool removed = RemoveTree(tree, path.data(), capacity);
  EXPECT_EQ(N(path.data()), name) << "the buffer holds the root again";
  return removed;
}

TEST(TreeRemoval, LinksInsideGoThemselvesAndWhatTheyPointToStays) {
  struct Case {
    const char* what;
    void (*plant)(FakeTree&);
  };
  const Case cases[] = {
      {"a junction to a folder, at the top",
       [](FakeTree& t) { t.Link(L"T\\ZeltSFX9\\docs", L"C:\\Users\\me\\Documents"); }},
      {"a junction deeper down",
       [](FakeTree& t) {
         t.Folder(L"T\\ZeltSFX9\\a");
         t.Folder(L"T\\ZeltSFX9\\a\\b");
         t.Link(L"T\\ZeltSFX9\\a\\b\\docs", L"C:\\Users\\me\\Documents");
       }},
      {"a symbolic link to a file", [](FakeTree& t) { t.Link(L"T\\ZeltSFX9\\win.ini", L"C:\\Windows\\win.ini"); }},
      {"a link to the folder's own parent", [](FakeTree& t) { t.Link(L"T\\ZeltSFX9\\up", L"C:\\Users\\me"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTree tree;
    AddOutside(tree);
    tree.Folder(L"T");
    tree.Folder(L"T\\ZeltSFX9");
    tree.File(L"T\\ZeltSFX9\\setup.exe");
    c.plant(tree);
    EXPECT_TRUE(Remove(tree, L"T\\ZeltSFX9"));
    EXPECT_TRUE(OutsideIntact(tree));
    EXPECT_TRUE(tree.Has(L"C:\\Users\\me\\Documents")) << "the target folder itself stays";
    EXPECT_FALSE(tree.Has(L"T\\ZeltSFX9"));
    EXPECT_TRUE(tree.Has(L"T"));
    for (const Name& folder : tree.listed) {
      EXPECT_EQ(folder.compare(0, 10, u"T\\ZeltSFX9"), 0) << "listed a folder outside";
    }
  }
}

TEST(TreeRemoval, ARootThatIsALinkIsRemovedAsALink) {
  FakeTree tree;
  AddOutside(tree);
  tree.Folder(L"T");
  tree.Link(L"T\\ZeltSFX9", L"C:\\Users\\me\\Documents");
  EXPECT_TRUE(Remove(tree, L"T\\ZeltSFX9"));
  EXPECT_FALSE(tree.Has(L"T\\ZeltSFX9"));
  EXPECT_TRUE(OutsideIntact(tree));
  EXPECT_TRUE(tree.listed.empty());
}

TEST(TreeRemoval, WhatCannotGoStaysWithItsFoldersAndTheRestGoes) {
  FakeTree tree;
  tree.Folder(L"R");
  tree.Folder(L"R\\a");
  tree.File(L"R\\a\\held.dll");
  tree.File(L"R\\a\\free.txt");
  tree.Folder(L"R\\b");
  tree.File(L"R\\b\\c.txt");
  tree.File(L"R\\z.txt");
  tree.locked.insert(u"R\\a\\held.dll");
  EXPECT_FALSE(Remove(tree, L"R"));
  EXPECT_TRUE(tree.Has(L"R\\a\\held.dll"));
  EXPECT_TRUE(tree.Has(L"R\\a"));
  EXPECT_TRUE(tree.Has(L"R"));
  EXPECT_FALSE(tree.Has(L"R\\a\\free.txt"));
  EXPECT_FALSE(tree.Has(L"R\\b"));
  EXPECT_FALSE(tree.Has(L"R\\z.txt"));

  tree.locked.clear();
  EXPECT_TRUE(Remove(tree, L"R")) << "a second try takes the rest";
  EXPECT_TRUE(tree.entries.empty());
}

TEST(TreeRemoval, AMissingRootOrANameTooLongForTheBufferIsReported) {
  FakeTree tree;
  EXPECT_FALSE(Remove(tree, L"R"));

  tree.Folder(L"R");
  tree.Folder(L"R\\short");
  tree.File(L"R\\a-name-longer-than-the-buffer.txt");
  // "R\short" fits in 8 characters with its terminator; the long name does not.
  EXPECT_FALSE(Remove(tree, L"R", 8));
  EXPECT_TRUE(tree.Has(L"R\\a-name-longer-than-the-buffer.txt"));
  EXPECT_FALSE(tree.Has(L"R\\short"));
  EXPECT_TRUE(tree.Has(L"R"));
}

}  // namespace
