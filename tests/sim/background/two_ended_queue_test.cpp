/*
 * Checks a queue that hands items over in batches: producers fill one while the consumer empties
 * another. The tests cover order across that handover, release of taken items, and several
 * producers against one blocking consumer.
 */
#include "sim/background/two_ended_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace quillmar {
namespace {

TEST(TwoEndedQueue, ItemsComeOutInOrderAndPeekDoesNotTake) {
  TwoEndedQueue<int> queue;
  // Starts nonzero to show that a failed TryDequeue overwrites it with the default value.
  int item = 7;
  EXPECT_FALSE(queue.TryDequeue(item));
  EXPECT_EQ(item, 0);
  EXPECT_FALSE(queue.TryPeek(item));

  queue.Enqueue(1);
  queue.Enqueue(2);
  ASSERT_TRUE(queue.TryPeek(item));
  EXPECT_EQ(item, 1);
  ASSERT_TRUE(queue.TryDequeue(item));
  EXPECT_EQ(item, 1);
  queue.Enqueue(3);  // lands in the producers' batch while the consumer has one left
  ASSERT_TRUE(queue.TryDequeue(item));
  EXPECT_EQ(item, 2);
  EXPECT_EQ(queue.BlockDequeue(), 3);
  EXPECT_FALSE(queue.TryDequeue(item));
}

TEST(TwoEndedQueue, TakenItemsAreReleased) {
  TwoEndedQueue<std::shared_ptr<int>> queue;
  auto value = std::make_shared<int>(5);
  queue.Enqueue(value);
  // This item stays queued, so the count below cannot drop merely because the queue was emptied.
  queue.Enqueue(std::make_shared<int>(6));
  std::shared_ptr<int> taken;
  ASSERT_TRUE(queue.TryDequeue(taken));
  taken.reset();
  EXPECT_EQ(value.use_count(), 1);  // the queue kept no reference
}

TEST(TwoEndedQueue, ManyProducersOneBlockingConsumer) {
  TwoEndedQueue<int> queue;
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kPerProducer; ++i) queue.Enqueue(p * kPerProducer + i);
    });
  }
  std::vector<int> last_seen(kProducers, -1);
  // Takes exactly the 4 * 2000 = 8000 items enqueued; one more BlockDequeue would wait forever.
  for (int n = 0; n < kProducers * kPerProducer; ++n) {
    const int item = queue.BlockDequeue();
    // Items encode their producer: 4001 / 2000 gives producer 2.
    const int producer = item / kPerProducer;
    EXPECT_GT(item, last_seen[producer]);  // each producer's items keep their order
    last_seen[producer] = item;
  }
  for (auto& t : producers) t.join();
  int rest;
  EXPECT_FALSE(queue.TryDequeue(rest));
}

}  // namespace
}  // namespace quillmar
