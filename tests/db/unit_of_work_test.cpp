// Units of work side by side: writers take turns, readers never wait, failures leave nothing
// open behind them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/error.h"
#include "db/kept_figures.h"
#include "db/session.h"

namespace {

using namespace std::chrono_literals;

// A thread of its own that runs each step given to it and waits until the step is done, so
// steps on several workers interleave in the order a test gives them.
class Worker {
 public:
  Worker() : thread_([this](std::stop_token stop) { serve(stop); }) {}
  ~Worker() {
    thread_.request_stop();
    changed_.notify_all();
  }

  void run(std::function<void()> step) {
    std::packaged_task<void()> task(std::move(step));
    auto done = task.get_future();
    {
      const std::lock_guard lock(mutex_);
      task_ = std::move(task);
    }
    changed_.notify_all();
    done.get();
  }

 private:
  void serve(std::stop_token stop) {
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [&] { return task_.valid(); })) return;
        task = std::move(task_);
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::packaged_task<void()> task_;
  std::jthread thread_;  // last, so it ends before the rest goes
};

class UnitOfWork : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("corbalt_uow_test_" + std::to_string(std::random_device{}()) + ".db");
    database_ = std::make_unique<db::Database>(path_);
    db::Session session(*database_);
    session.execute("CREATE TABLE counter (id INTEGER PRIMARY KEY, value INTEGER NOT NULL)");
    session.execute("INSERT INTO counter VALUES (1, 0)");
    session.commit();
  }
  void TearDown() override {
    database_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(path_.string() + suffix);
    }
  }

  std::int64_t counter() {
    std::int64_t value = -1;
    std::thread([&] {
      db::Session session(*database_);
      value = session.scalar_int("SELECT value FROM counter WHERE id = 1").value_or(-1);
    }).join();
    return value;
  }

  // Reads the counter, then writes it back one higher: a lost update shows in the total.
  void increment(db::Session& session) {
    const auto value = session.scalar_int("SELECT value FROM counter WHERE id = 1").value_or(0);
    session.execute("UPDATE counter SET value = ? WHERE id = 1", value + 1);
    session.commit();
  }

  std::filesystem::path path_;
  std::unique_ptr<db::Database> database_;
};

TEST_F(UnitOfWork, WritersThatReadFirstTakeTurnsAndLoseNoUpdate) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        try {
          db::Session session(*database_, db::Intent::write);
          increment(session);
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(counter(), kThreads * kRounds);
}

TEST_F(UnitOfWork, TheThreadIntentIsTheDefaultOfSessionsThatNameNone) {
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      db::set_thread_intent(db::Intent::write);
      for (int i = 0; i < 20; ++i) {
        db::Session session(*database_);
        increment(session);
      }
      db::set_thread_intent(db::Intent::read);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter(), kThreads * 20);
}

TEST_F(UnitOfWork, AReaderThatWritesAfterAnotherCommitGetsAConflictNotAWait) {
  db::Session reader(*database_, db::Intent::read);
  ASSERT_EQ(reader.scalar_int("SELECT value FROM counter"), 0);
  std::thread([&] {
    db::Session writer(*database_);
    writer.execute("UPDATE counter SET value = 5");
    writer.commit();
  }).join();
  const auto started = std::chrono::steady_clock::now();
  try {
    reader.execute("UPDATE counter SET value = value + 1");
    FAIL() << "a write on a stale snapshot was accepted";
  } catch (const db::Error& error) {
    EXPECT_TRUE(error.is_conflict()) << error.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  reader.rollback();
  // The refused unit gave the writer's turn back: the next write goes through at once.
  db::Session again(*database_);
  again.execute("UPDATE counter SET value = value + 1");
  again.commit();
  EXPECT_EQ(counter(), 6);
}

TEST_F(UnitOfWork, AnOpenReaderNeitherWaitsForNorHoldsUpAWriter) {
  db::Session reader(*database_, db::Intent::read);
  std::optional<db::Statement> rows = reader.prepare("SELECT value FROM counter");
  ASSERT_TRUE(rows->step());
  const auto started = std::chrono::steady_clock::now();
  std::thread([&] {
    db::Session writer(*database_);
    writer.execute("UPDATE counter SET value = 7");
    writer.commit();
  }).join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  // The reader keeps its snapshot until it ends.
  EXPECT_EQ(reader.scalar_int("SELECT value FROM counter"), 0);
  rows.reset();
  reader.rollback();
  EXPECT_EQ(reader.scalar_int("SELECT value FROM counter"), 7);
}

TEST_F(UnitOfWork, AWriteWaitsForTheRunningWriterInsteadOfFailing) {
  std::promise<void> holding;
  std::promise<void> finish;
  std::thread long_writer([&] {
    db::Session session(*database_);
    session.execute("UPDATE counter SET value = value + 100");
    holding.set_value();
    finish.get_future().wait();
    session.commit();
  });
  holding.get_future().wait();
  auto added = std::async(std::launch::async, [&] {
    db::Session session(*database_, db::Intent::write);
    increment(session);
  });
  EXPECT_EQ(added.wait_for(200ms), std::future_status::timeout);
  finish.set_value();
  long_writer.join();
  added.get();
  EXPECT_EQ(counter(), 101);
}

TEST_F(UnitOfWork, ARefusedCommitIsRolledBackAndFreesTheTurn) {
  {
    db::Session session(*database_);
    session.execute(
        "CREATE TABLE child (id INTEGER PRIMARY KEY, counter_id INTEGER REFERENCES counter(id) "
        "DEFERRABLE INITIALLY DEFERRED)");
    session.commit();
  }
  db::Session session(*database_);
  session.execute("INSERT INTO child (counter_id) VALUES (99)");
  session.execute("UPDATE counter SET value = 42");
  EXPECT_THROW(session.commit(), db::Error);
  EXPECT_FALSE(session.in_transaction());
  EXPECT_EQ(counter(), 0);
  // Another thread can write at once: nothing holds the writer's turn or SQLite's lock.
  auto other = std::async(std::launch::async, [&] {
    db::Session writer(*database_);
    writer.execute("UPDATE counter SET value = 1");
    writer.commit();
  });
  ASSERT_EQ(other.wait_for(2s), std::future_status::ready);
  other.get();
  EXPECT_EQ(counter(), 1);
}

TEST_F(UnitOfWork, EndingTheThreadsWorkUndoesWhatNoSessionCommitted) {
  std::thread([&] {
    std::optional<db::Session> forgotten(std::in_place, *database_);  // still open at the end
    forgotten->execute("UPDATE counter SET value = 9");
    database_->end_thread_work();
    EXPECT_FALSE(forgotten->in_transaction());
    forgotten.reset();
    database_->end_thread_work();  // nothing left to end
  }).join();
  EXPECT_EQ(counter(), 0);
  db::Session writer(*database_);
  writer.execute("UPDATE counter SET value = 2");
  writer.commit();
  EXPECT_EQ(counter(), 2);
}

// A connection is lent for one unit of work: the one handed back last goes out first, and two
// units running side by side never share one.
TEST_F(UnitOfWork, ConnectionsAreLentPerUnitTheLastHandedBackFirst) {
  Worker first, second, third;
  const db::Connection* lent_to_first = nullptr;
  const db::Connection* lent_to_second = nullptr;
  const auto lend = [&](Worker& worker, const db::Connection*& lent) {
    worker.run([&] {
      db::Session session(*database_);
      session.scalar_int("SELECT value FROM counter");
      lent = database_->connection().get();
    });
  };
  const auto end_work = [&](Worker& worker) { worker.run([&] { database_->end_thread_work(); }); };
  lend(first, lent_to_first);
  lend(second, lent_to_second);
  EXPECT_NE(lent_to_first, lent_to_second);
  end_work(first);
  end_work(second);

  const db::Connection* lent_next = nullptr;
  const db::Connection* lent_after = nullptr;
  const auto generation = database_->write_generation();
  lend(third, lent_next);
  lend(first, lent_after);
  EXPECT_EQ(lent_next, lent_to_second) << "the last handed back is the warmest";
  EXPECT_EQ(lent_after, lent_to_first);
  EXPECT_EQ(database_->write_generation(), generation) << "no connection was opened";
}

// Within one unit every session works on the thread's connection, also once an earlier session
// let go of it and another thread handed its own back meanwhile.
TEST_F(UnitOfWork, EverySessionOfAUnitSharesItsConnectionAndTransaction) {
  Worker unit, other;
  other.run([&] {
    db::Session session(*database_);
    session.scalar_int("SELECT value FROM counter");
  });
  const db::Connection* lent = nullptr;
  unit.run([&] {
    db::Session first(*database_);
    first.execute("UPDATE counter SET value = 3");
    db::Session second(*database_);
    EXPECT_TRUE(second.in_transaction());
    EXPECT_EQ(second.scalar_int("SELECT value FROM counter"), 3);
    second.release();
    first.commit();
    lent = database_->connection().get();
  });
  other.run([&] { database_->end_thread_work(); });
  unit.run([&] {
    db::Session third(*database_);
    third.execute("UPDATE counter SET value = 4");
    EXPECT_EQ(database_->connection().get(), lent);
    database_->end_thread_work();
  });
  EXPECT_EQ(counter(), 3);
}

// Sessions that outlive their unit (the request's own, released after the request ended) let
// its connection go untouched: another thread may be working in it by then.
TEST_F(UnitOfWork, SessionsLeftFromAnEndedUnitLeaveTheNextHoldersWorkAlone) {
  Worker stale_side, next_side;
  std::optional<db::Session> began_it;
  std::optional<db::Session> joined_it;
  const db::Connection* stale_lent = nullptr;
  stale_side.run([&] {
    began_it.emplace(*database_);
    began_it->execute("UPDATE counter SET value = 1");
    joined_it.emplace(*database_);
    joined_it->scalar_int("SELECT value FROM counter");
    stale_lent = database_->connection().get();
    database_->end_thread_work();
  });
  std::optional<db::Session> next;
  next_side.run([&] {
    next.emplace(*database_);
    next->execute("UPDATE counter SET value = 8");
    ASSERT_EQ(database_->connection().get(), stale_lent);
  });
  stale_side.run([&] {
    const auto generation = database_->write_generation();
    began_it.reset();
    EXPECT_EQ(database_->write_generation(), generation) << "letting go opened no connection";
    EXPECT_FALSE(joined_it->in_transaction()) << "used again, it works on the thread's next";
    joined_it.reset();
  });
  next_side.run([&] {
    EXPECT_EQ(next->scalar_int("SELECT value FROM counter"), 8);
    next->commit();
    next.reset();
  });
  EXPECT_EQ(counter(), 8);
}

// close_all closes the idle connections at once and forgets the lent ones, which close when
// their sessions let go and are never lent again; the exit's fold then leaves the file whole.
TEST_F(UnitOfWork, CloseAllClosesIdleConnectionsAndNeverLendsAgainOneThatWasOut) {
  Worker idle_side, lent_side, later_side;
  std::weak_ptr<db::Connection> idle;
  std::weak_ptr<db::Connection> lent;
  std::optional<db::Session> held;
  lent_side.run([&] {
    held.emplace(*database_);
    held->execute("UPDATE counter SET value = 5");
    lent = database_->connection();
  });
  idle_side.run([&] {
    db::Session session(*database_);
    session.scalar_int("SELECT value FROM counter");
    idle = database_->connection();
    database_->end_thread_work();
  });
  database_->close_all();
  EXPECT_TRUE(idle.expired());
  lent_side.run([&] {
    held->commit();
    database_->end_thread_work();
    EXPECT_FALSE(lent.expired()) << "its session still holds it";
    held.reset();
  });
  EXPECT_TRUE(lent.expired());
  later_side.run([&] {
    db::Session session(*database_);
    EXPECT_EQ(session.scalar_int("SELECT value FROM counter"), 5);
    session.release();
    database_->end_thread_work();
  });
  EXPECT_TRUE(database_->close_and_fold(1s));
  EXPECT_FALSE(std::filesystem::exists(path_.string() + "-wal"));
}

TEST_F(UnitOfWork, TheFileIsInWriteAheadLogMode) {
  db::Session session(*database_);
  auto mode = session.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.step());
  EXPECT_EQ(mode.get_text(0), "wal");
}

// A commit that grows the log past the checkpoint threshold has it copied into the file
// afterwards, and the copy leaves the rows readable.
TEST_F(UnitOfWork, AGrownLogIsCopiedBackIntoTheFileAfterTheCommit) {
  const auto file_size = [&] { return std::filesystem::file_size(path_); };
  const auto small = file_size();
  {
    db::Session session(*database_);
    session.execute("CREATE TABLE bulk (payload BLOB)");
    session.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO bulk SELECT randomblob(3000) FROM n");
    session.commit();
  }
  database_->wait_for_checkpoint();
  EXPECT_GT(file_size(), small + 2000 * 3000);
  db::Session reader(*database_);
  EXPECT_EQ(reader.scalar_int("SELECT COUNT(*) FROM bulk"), 2000);
}

// The file alone, without the log beside it (a copy by a sync tool, a crash), holds a few small
// commits soon after they were made, and every commit once the database was closed for exit.
TEST_F(UnitOfWork, TheFileAloneCatchesUpAfterSmallCommitsAndHoldsEverythingAfterClosing) {
  const auto counter_in_file_alone = [&] {
    const auto copy = path_.string() + ".alone";
    std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing);
    std::int64_t value = -1;
    {
      db::Database alone(copy);
      db::Session session(alone);
      value = session.scalar_int("SELECT value FROM counter WHERE id = 1").value_or(-1);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy + suffix);
    return value;
  };
  for (int i = 0; i < 3; ++i) {
    db::Session session(*database_);
    increment(session);
  }
  database_->wait_for_checkpoint();
  EXPECT_EQ(counter_in_file_alone(), 3);

  db::Session session(*database_);
  increment(session);
  session.release();
  EXPECT_TRUE(database_->close_and_fold(1s));
  EXPECT_FALSE(std::filesystem::exists(path_.string() + "-wal"));
  EXPECT_EQ(counter_in_file_alone(), 4);
}

// While the file may be being replaced, a session that outlived close_all can still commit,
// but its grown log is left alone until a connection is opened again.
TEST_F(UnitOfWork, NoCheckpointRunsBetweenClosingEveryConnectionAndTheNextOpen) {
  const auto file_size = [&] { return std::filesystem::file_size(path_); };
  const auto small = file_size();
  db::Session held(*database_);
  held.execute("CREATE TABLE bulk (payload BLOB)");
  held.commit();
  database_->close_all();
  held.execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
      "INSERT INTO bulk SELECT randomblob(3000) FROM n");
  held.commit();
  database_->wait_for_checkpoint();
  EXPECT_LT(file_size(), small + 1000 * 3000);

  std::thread([&] {
    db::Session fresh(*database_);
    fresh.execute("INSERT INTO bulk SELECT randomblob(3000)");
    fresh.commit();
  }).join();
  database_->wait_for_checkpoint();
  EXPECT_GT(file_size(), small + 2000 * 3000);
}

// The write generation moves exactly when another unit could see something new.
TEST_F(UnitOfWork, TheWriteGenerationMovesOnlyWhenAWriteIsCommitted) {
  struct Case {
    const char* name;
    std::function<void(db::Session&)> work;
    bool moves;
  };
  const Case cases[] = {
      {"a committed write",
       [](db::Session& s) {
         s.execute("UPDATE counter SET value = value + 1");
         s.commit();
       },
       true},
      {"a rolled-back write",
       [](db::Session& s) {
         s.execute("UPDATE counter SET value = value + 1");
         s.rollback();
       },
       false},
      {"a write left open", [](db::Session& s) { s.execute("UPDATE counter SET value = 3"); },
       false},
      {"a committed read",
       [](db::Session& s) {
         s.scalar_int("SELECT value FROM counter");
         s.commit();
       },
       false},
  };
  for (const auto& c : cases) {
    const auto before = database_->write_generation();
    {
      db::Session session(*database_);
      c.work(session);
    }
    EXPECT_EQ(database_->write_generation() != before, c.moves) << c.name;
  }
  const auto before = database_->write_generation();
  database_->close_all();  // the file may be replaced before the next connection opens
  EXPECT_NE(database_->write_generation(), before);
}

TEST_F(UnitOfWork, AUnitReadsUnderTheGenerationItBeganWithUntilItWrites) {
  db::Session reader(*database_, db::Intent::read);
  const auto began = reader.read_generation();
  ASSERT_TRUE(began);
  EXPECT_EQ(*began, database_->write_generation());
  EXPECT_EQ(reader.scalar_int("SELECT value FROM counter"), 0);  // the snapshot is taken here
  std::thread([&] {
    db::Session writer(*database_);
    writer.execute("UPDATE counter SET value = 5");
    writer.commit();
  }).join();
  // Its snapshot is still the one from before that commit, and so is its generation.
  EXPECT_EQ(reader.scalar_int("SELECT value FROM counter"), 0);
  EXPECT_EQ(reader.read_generation(), began);
  reader.rollback();
  EXPECT_GT(reader.read_generation().value_or(0), *began);
  reader.rollback();

  reader.execute("UPDATE counter SET value = 6");
  EXPECT_FALSE(reader.read_generation()) << "its reads show rows no other unit sees";
  reader.rollback();
  // A unit that began as a write may write at any moment: what it reads is its own too.
  db::Session immediate(*database_, db::Intent::write);
  EXPECT_FALSE(immediate.read_generation());
}

TEST(KeptFigures, ServesAFigureOnlyForTheGenerationItWasReadUnder) {
  db::KeptFigures kept;
  int computed = 0;
  const auto figure = [&](int value) {
    return [&computed, value] {
      ++computed;
      return value;
    };
  };
  EXPECT_EQ(kept.get<int>("count", 4, figure(10)), 10);
  EXPECT_EQ(kept.get<int>("count", 4, figure(11)), 10);
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(kept.get<int>("other", 4, figure(20)), 20) << "each key is kept apart";
  EXPECT_EQ(kept.get<int>("count", 5, figure(12)), 12);
  // A unit that began earlier and finished later neither gets nor displaces the newer figure.
  EXPECT_EQ(kept.get<int>("count", 4, figure(13)), 13);
  EXPECT_EQ(kept.get<int>("count", 5, figure(14)), 12);
  // Without a generation the figure is the unit's own: worked out each time, never kept.
  EXPECT_EQ(kept.get<int>("count", std::nullopt, figure(15)), 15);
  EXPECT_EQ(kept.get<int>("count", std::nullopt, figure(16)), 16);
  EXPECT_EQ(kept.get<int>("count", 5, figure(17)), 12);
}

}  // namespace

// Sessions nest: the session that began a unit ends it, so a helper's own session can neither
// make half of a change durable nor leave it half undone.
TEST_F(UnitOfWork, OnlyTheSessionThatBeganTheUnitEndsIt) {
  Worker unit;
  unit.run([&] {
    db::Session handler(*database_);
    handler.execute("INSERT INTO counter VALUES (2, 1)");
    {
      db::Session helper(*database_);
      helper.execute("UPDATE counter SET value = 5 WHERE id = 1");
      EXPECT_FALSE(helper.outermost());
      helper.commit();
    }
    EXPECT_EQ(counter(), 0) << "an inner commit made nothing durable";
    EXPECT_TRUE(handler.outermost());
    handler.commit();
  });
  EXPECT_EQ(counter(), 5);

  unit.run([&] {
    db::Session handler(*database_);
    handler.execute("UPDATE counter SET value = 6 WHERE id = 1");
    db::Session helper(*database_);
    helper.execute("UPDATE counter SET value = 7 WHERE id = 2");
    helper.rollback();
    handler.execute("UPDATE counter SET value = 8 WHERE id = 1");
    EXPECT_THROW(handler.commit(), db::Error) << "what an inner scope undid is not half committed";
  });
  EXPECT_EQ(counter(), 5);

  unit.run([&] {
    db::Session handler(*database_);
    handler.execute("UPDATE counter SET value = 9 WHERE id = 1");
    // Left without a commit, the unit is undone with the session that began it.
  });
  EXPECT_EQ(counter(), 5);
}

TEST_F(UnitOfWork, WorkLeftForAfterTheUnitRunsOnlyOnceItCommits) {
  Worker unit;
  std::vector<std::string> done;
  const auto leave = [&](const char* name, std::int64_t value) {
    db::run_after_unit(*database_, [&done, name, value](db::Session& own) {
      EXPECT_TRUE(own.outermost());
      own.execute("UPDATE counter SET value = ?", value);
      done.emplace_back(name);
    });
  };
  unit.run([&] {
    db::Session outer(*database_);
    outer.execute("INSERT INTO counter VALUES (2, 0)");
    leave("counted", 19);
    EXPECT_TRUE(done.empty());
    outer.commit();
  });
  EXPECT_EQ(done, std::vector<std::string>{"counted"});
  EXPECT_EQ(counter(), 19);

  unit.run([&] {
    db::Session outer(*database_);
    outer.execute("UPDATE counter SET value = 10");
    leave("dropped", 11);
    outer.rollback();
  });
  EXPECT_EQ(done.size(), 1u) << "work left for after an undone unit is dropped";
  EXPECT_EQ(counter(), 19);

  unit.run([&] {
    db::Session reader(*database_);
    reader.scalar_int("SELECT value FROM counter");
    leave("at once", 12);  // no write in progress: it runs now, in a unit of its own
    db::run_after_unit(*database_, [](db::Session& own) {
      own.execute("INSERT INTO counter VALUES (1, 0)");  // refused: logged, nothing else lost
    });
  });
  EXPECT_EQ(done.back(), "at once");
  EXPECT_EQ(counter(), 12);
}

TEST_F(UnitOfWork, AnOwnUnitStandsApartFromARequestsRead) {
  Worker unit;
  unit.run([&] {
    db::Session request(*database_);
    request.scalar_int("SELECT value FROM counter");
    {
      db::Session pull(*database_, db::Intent::write, db::Session::own_unit);
      EXPECT_TRUE(pull.outermost());
      pull.execute("UPDATE counter SET value = 13");
      pull.commit();
    }
    EXPECT_EQ(counter(), 13);
    request.execute("UPDATE counter SET value = 14");
    EXPECT_THROW(db::Session(*database_, db::Intent::write, db::Session::own_unit),
                 std::logic_error);
    EXPECT_THROW(request.end_read(), std::logic_error);
    request.commit();
  });
  EXPECT_EQ(counter(), 14);
}
