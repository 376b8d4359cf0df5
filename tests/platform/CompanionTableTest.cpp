// An owner's companions are found by class, answer commands when they are
// responders, and go in one pass, the last made first, each still finding
// every companion made before it.
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QString>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Owner;

// What the companions saw as they went.
struct Log {
    std::vector<std::string> gone;
    std::vector<std::size_t> sizesWhenGone;
    bool firstFoundByThird = false;
    bool secondFoundByThird = false;
};

struct Owner {
    // Declared before the table, so it is still alive if companions are destroyed along with the
    // table and write to it.
    Log log;
    platform::CompanionTable table;
    platform::CompanionTable &companions() { return table; }
};

class First : public platform::Companion<First> {
public:
    explicit First(Owner &owner) : m_owner(owner) {}
    ~First() { note(m_owner, "first"); }
    static void note(Owner &owner, const char *name)
    {
        owner.log.gone.push_back(name);
        // The size is read inside the destructor, so it shows whether the table still counts the
        // companion that is going.
        owner.log.sizesWhenGone.push_back(owner.table.entries().size());
    }

private:
    Owner &m_owner;
};

class Second : public platform::Responder, public platform::Companion<Second> {
public:
    explicit Second(Owner &owner) : m_owner(owner)
    {
        // One command with an empty action is enough for respondsTo to have something to find.
        addCommand(QStringLiteral("second:"), {[](QAction *) {}, {}});
    }
    ~Second() override { First::note(m_owner, "second"); }

private:
    Owner &m_owner;
};

class Third : public platform::Companion<Third> {
public:
    explicit Third(Owner &owner) : m_owner(owner) {}
    ~Third()
    {
        // A member's destructor may still look up older companions. Asking for one that is missing
        // through of would end the program, so the third relies on the first still being there.
        m_owner.log.firstFoundByThird = &First::of(m_owner) == m_owner.table.find<First>();
        // Uses find, which gives null for a missing companion, so a failure is recorded and not
        // fatal.
        m_owner.log.secondFoundByThird = m_owner.table.find<Second>() != nullptr;
        First::note(m_owner, "third");
    }

private:
    Owner &m_owner;
};

class NeverMade : public platform::Companion<NeverMade> {};

TEST(CompanionTableTest, CompanionsAreFoundByClassAndGoInOnePassLastMadeFirst)
{
    Owner owner;
    owner.table.add(new First(owner));
    auto *second = new Second(owner);
    owner.table.add(second);
    owner.table.add(new Third(owner));

    EXPECT_EQ(&Second::of(owner), second);
    EXPECT_EQ(owner.table.find<NeverMade>(), nullptr);
    // An assertion that stops the test, because the lines below index into the entries.
    ASSERT_EQ(owner.table.entries().size(), 3u);
    // Only the responder is one.
    EXPECT_EQ(owner.table.entries()[0].responder, nullptr);
    EXPECT_EQ(owner.table.entries()[1].responder, static_cast<platform::Responder *>(second));
    EXPECT_TRUE(owner.table.entries()[1].responder->respondsTo(QStringLiteral("second:")));

    std::vector<void *> told;
    // The addresses are kept only for comparison and must not be followed after the companions are
    // gone.
    owner.table.clear([&told](const platform::CompanionTable::Entry &entry) { told.push_back(entry.object); });
    EXPECT_EQ(owner.log.gone, (std::vector<std::string>{"third", "second", "first"}));
    // Each went while the table still held it and those before it, and
    // nothing was added meanwhile.
    EXPECT_EQ(owner.log.sizesWhenGone, (std::vector<std::size_t>{3, 2, 1}));
    EXPECT_TRUE(owner.log.firstFoundByThird);
    EXPECT_TRUE(owner.log.secondFoundByThird);
    EXPECT_EQ(told.size(), 3u);
    // The entry must hold the address of the whole Second object; a base class part of it may lie
    // at another address.
    EXPECT_EQ(told[1], static_cast<void *>(second));
    EXPECT_TRUE(owner.table.entries().empty());
    EXPECT_EQ(owner.table.find<First>(), nullptr);
}

TEST(CompanionTableTest, AskingForACompanionTheOwnerLacksStopsTheProgram)
{
    // This style runs the test program anew for the child process instead of continuing from a
    // fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Owner owner;
    EXPECT_DEATH(NeverMade::of(owner), "No such companion");
}

} // namespace
