#include "data/database/app_database.h"
#include "data/departments/department_catalog.h"
#include "data/departments/department_repository.h"
#include "data/events/event_store_sqlite.h"
#include "data/kits/kit_repository.h"
#include "domain/base/ulid.h"
#include "domain/catalog/department.h"
#include "domain/catalog/kit.h"
#include "domain/events/department_events.h"
#include "domain/events/event.h"
#include "domain/events/kit_events.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// One register with its own database, its own clock and its own outbox.
struct Till
{
    Till(const QString &registerId, qint64 clockAheadSeconds)
        : identity{QStringLiteral("org"), QStringLiteral("branch"), registerId, QStringLiteral("user"),
                   registerId}
        , database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , ids(clock, random)
        , events(database, clock)
        , kits(database.connection())
        , departments(database.connection())
    {
        clock.advanceSeconds(clockAheadSeconds);
        kits.migrate();
        ensureDepartmentCatalog(database.connection(), clock, ids);
    }

    // A save made here: recorded unsent and shown in the same unit, as the kit and department
    // services do it.
    void saveKit(double quantity)
    {
        const Kit kit{QStringLiteral("K"), {{QStringLiteral("A"), quantity}}, true};
        record(EventType::kitSaved, kitSavedPayload(kit),
               [this](const Event &event) { kits.applyEvent(event); });
    }

    void saveDepartment(qint64 margin)
    {
        const Department department{QStringLiteral("d1"), QStringLiteral("Bebidas"), true, margin};
        record(EventType::departmentSaved, departmentSavedPayload(department),
               [this](const Event &event) { departments.applyEvent(event); });
    }

    void record(EventType type, const Json &payload, const EventProjection &project)
    {
        clock.advanceSeconds(60);
        events.append(
            [&](qint64 sequence) { return Event::create(identity, type, payload, sequence, clock, ids); },
            project);
    }

    // Applies what the log holds past this register's cursor, its own saves included.
    void pull(const std::vector<Event> &log)
    {
        for (; cursor < log.size(); ++cursor) {
            const Event &event = log[cursor];
            if (event.type() == EventType::kitSaved) {
                kits.applyEvent(event);
            } else {
                departments.applyEvent(event);
            }
        }
    }

    void push(std::vector<Event> &log)
    {
        QStringList sent;
        for (const Event &event : events.pending()) {
            log.push_back(Event::fromJson(event.toJson()));
            sent.append(event.id());
        }
        events.markSent(sent);
    }

    double kitQuantity() const { return kits.kitOf(QStringLiteral("K"))->components.front().quantity; }
    qint64 departmentMargin() const
    {
        return *departments.findByName(QStringLiteral("Bebidas"))->marginPercent;
    }

    Identity identity;
    QTemporaryDir dir;
    AppDatabase database;
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids;
    EventStoreSqlite events;
    KitRepository kits;
    DepartmentRepository departments;
    std::size_t cursor = 0;
};

// Two registers whose clocks disagree by an hour, and the server's log between them.
struct Branch
{
    Till &till(char name) { return name == 'A' ? a : b; }

    // A step is a register and what it does: "A3" saves quantity 3, "A>" pushes, "A<" pulls.
    void run(const std::string &step, bool department)
    {
        Till &at = till(step[0]);
        if (step[1] == '>') {
            at.push(log);
        } else if (step[1] == '<') {
            at.pull(log);
        } else if (department) {
            at.saveDepartment(step[1] - '0');
            EXPECT_EQ(at.departmentMargin(), step[1] - '0') << "a save shows where it was made";
        } else {
            at.saveKit(step[1] - '0');
            EXPECT_EQ(at.kitQuantity(), step[1] - '0') << "a save shows where it was made";
        }
    }

    Till a{QStringLiteral("caja-a"), 0};
    Till b{QStringLiteral("caja-b"), 3600};
    std::vector<Event> log;
};

struct Scenario
{
    const char *name;
    std::vector<std::string> steps;
    int converged;
};

// Register B's clock runs an hour ahead, so every save it makes is stamped later than A's.
const Scenario scenarios[] = {
    {"A saves after seeing B's save", {"B2", "B>", "A<", "A3", "A>", "B<", "A<"}, 3},
    {"B saves after seeing A's save", {"A3", "A>", "B<", "B2", "B>", "A<", "B<"}, 2},
    {"both save unseen, A reaches the server first", {"A3", "B2", "A>", "B>", "A<", "B<"}, 2},
    {"both save unseen, B reaches the server first", {"A3", "B2", "B>", "A>", "A<", "B<"}, 3},
    {"A pulls B's save while its own waits to be sent", {"B2", "B>", "A3", "A<", "A>", "B<", "A<"}, 3},
    {"B pulls A's save while its own waits to be sent", {"A3", "A>", "B2", "B<", "B>", "A<", "B<"}, 2},
};

} // namespace

TEST(SavedDefinitions, aSaveShowsWhereItWasMadeAndBothRegistersConvergeWhateverTheirClocks)
{
    for (const bool department : {false, true}) {
        for (const Scenario &scenario : scenarios) {
            SCOPED_TRACE(std::string(department ? "department: " : "kit: ") + scenario.name);
            Branch branch;
            for (const std::string &step : scenario.steps) {
                SCOPED_TRACE(step);
                branch.run(step, department);
            }
            for (const char name : {'A', 'B'}) {
                SCOPED_TRACE(name);
                if (department) {
                    EXPECT_EQ(branch.till(name).departmentMargin(), scenario.converged);
                } else {
                    EXPECT_EQ(branch.till(name).kitQuantity(), scenario.converged);
                }
            }
        }
    }
}
