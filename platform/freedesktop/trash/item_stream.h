#pragma once
// The items of the cans' files/ as the removal threads take them (EmptyCans, can_emptier.cpp): a bounded batch at a
// time, in inode order, shared out in runs.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/freedesktop/trash/can_plan.h"
#include "platform/freedesktop/trash/directory_reader.h"

namespace trash::emptying {

// The items of files/ are taken as it lists them, kBatchEntries at a time (and kBatchBytes of names), each batch in
// the order of the items' inode numbers: consecutive unlinks then change the same inode table blocks, which the
// journal takes in once per transaction (see tree_remover.cpp), and each thread's run holds inodes of its own. Unlike
// a folder's batch there, a small batch is sorted too: its runs go to different threads (listing order was not
// measured here). Memory stays the same however many items there are.
inline constexpr size_t kBatchEntries = 32768;
inline constexpr size_t kBatchBytes = 1u << 20;
// A removal thread takes at most this many items of a batch at once, consecutive so that each works on inodes of
// its own; and at most a kRunsPerThread-th of its share of the batch, so that a small batch is still shared out
// evenly: an item may be a folder of thousands of files, and a few such in one thread's run kept the other waiting
// (100 folders and 1,000 files in two runs of 256 took a fifth longer than in runs of a few items).
inline constexpr size_t kRunEntries = 256;
inline constexpr size_t kRunsPerThread = 32;

// The items of the cans' files/, handed to the removal threads a run at a time: each can in turn, each batch read
// from its files/ sorted by inode number. What the batch holds of a name is a copy: nothing is allocated per name.
class ItemStream {
public:
    struct Item {
        uint64_t inode;
        uint32_t name;  // offset in the names of the batch, or of the run
        unsigned char type;
        bool mayBeNew;  // its .trashinfo may have come after the click: its age is looked at
    };
    struct Run {
        uint32_t can = 0;
        std::vector<Item> items;
        std::string names;
    };

    // threads: how many removal threads take runs.
    ItemStream(Plan& plan, unsigned threads)
        : plan_(plan),
          threads_(std::max(threads, 1u)),
          reader_(-1),
          streamed_(plan.cans.size(), 0),
          readToTheEnd_(plan.cans.size(), false) {
        StartCan();
    }

    // Items of the can listed that its files/ no longer held when read again (restored or moved out meanwhile);
    // 0 for a can whose files/ was not read to its end.
    uint64_t Gone(size_t can) const {
        if (!readToTheEnd_[can]) return 0;
        return plan_.cans[can].items - std::min(plan_.cans[can].items, streamed_[can]);
    }

    // Fills run with the next items (of one can); false when every can's files/ has been read to its end.
    bool Take(Run* run) {
        std::lock_guard<std::mutex> lock(mutex_);
        run->items.clear();
        run->names.clear();
        while (next_ == batch_.size()) {
            if (can_ == plan_.cans.size()) return false;
            if (!ReadBatch()) {
                ++can_;
                StartCan();
            }
        }
        run->can = static_cast<uint32_t>(can_);
        const size_t share = std::clamp<size_t>(batch_.size() / (threads_ * kRunsPerThread), 1, kRunEntries);
        const size_t end = std::min(batch_.size(), next_ + share);
        for (; next_ < end; ++next_) {
            Item item = batch_[next_];
            const char* name = names_.c_str() + item.name;
            item.name = static_cast<uint32_t>(run->names.size());
            run->names.append(name).push_back('\0');
            run->items.push_back(item);
        }
        return true;
    }

    // Cans whose files/ could not be read to the end this time (their listing was complete when counted).
    const std::vector<uint32_t>& brokenOff() const { return brokenOff_; }

private:
    void StartCan() {
        batch_.clear();
        names_.clear();
        next_ = 0;
        if (can_ < plan_.cans.size()) reader_.Reset(plan_.cans[can_].filesFd.get());
    }

    // Reads the next batch of the current can; false at the end of its files/.
    bool ReadBatch() {
        batch_.clear();
        names_.clear();
        next_ = 0;
        OpenedCan& can = plan_.cans[can_];
        if (!can.filesFd.valid()) return false;
        DirectoryEntry entry;
        while (batch_.size() < kBatchEntries && names_.size() < kBatchBytes && reader_.Next(&entry)) {
            if (!can.listed.MayHold(entry.name)) continue;  // trashed since the listing: not part of this emptying
            ++streamed_[can_];
            batch_.push_back(Item{entry.inode, static_cast<uint32_t>(names_.size()), entry.type, true});
            names_.append(entry.name).push_back('\0');
        }
        if (reader_.error() != 0 && (brokenOff_.empty() || brokenOff_.back() != can_)) {
            brokenOff_.push_back(static_cast<uint32_t>(can_));
        }
        if (batch_.empty() && reader_.error() == 0) readToTheEnd_[can_] = true;
        if (batch_.empty()) return false;
        // A trash tool writes an item's .trashinfo before it moves the item in: the report of every item read is
        // in by now.
        for (Item& item : batch_) item.mayBeNew = !can.olderThanClick;
        std::sort(batch_.begin(), batch_.end(), [](const Item& a, const Item& b) { return a.inode < b.inode; });
        return true;
    }

    Plan& plan_;
    const unsigned threads_;
    std::mutex mutex_;
    size_t can_ = 0;
    DirectoryReader reader_;
    std::vector<Item> batch_;
    std::string names_;
    size_t next_ = 0;
    std::vector<uint32_t> brokenOff_;
    std::vector<uint64_t> streamed_;  // items read again of each can that were listed
    std::vector<bool> readToTheEnd_;
};

}  // namespace trash::emptying
