// Cost of listing a node a page of keys at a time (GET with shallow=true and orderBy="$key", what
// the console's tree sends), from 1,000 children up: the first page, a page from the middle
// (startAt) and the last page (limitToLast), each of 51 keys, beside the shallow read of the whole
// node for contrast. A page answered from the children index costs the same at every size.
// Usage: bench_tree_pages [--sizes 1000,100000,1000000] [--reads 200]

#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "server/lib/store.hpp"
#include "server/lib/tree_db.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace query = cloud::query;

std::string key(std::size_t i) {
    char text[24];  // "k" and up to 20 digits
    std::snprintf(text, sizeof text, "k%08zu", i);
    return text;
}

// The median time of reads calls of f, in microseconds.
template <class F>
double medianMicros(int reads, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < reads; ++i) {
        auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

// A new folder of its own under the system's temporary folder.
std::filesystem::path newFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wijk-tree-pages-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes{1000, 100000, 1000000};
    int reads = 200;
    CLI::App app{"bench_tree_pages: a page of a node's keys against the node's size"};
    app.add_option("--sizes", sizes, "numbers of children")->delimiter(',');
    app.add_option("--reads", reads, "reads per figure (the median is shown)")->check(CLI::Range(1, 100000));
    CLI11_PARSE(app, argc, argv);

    std::printf("%10s %14s %14s %14s %16s %12s\n", "children", "first page us", "middle page us",
                "last page us", "whole shallow ms", "page bytes");
    for (std::size_t n : sizes) {
        const std::filesystem::path dir = newFolder();
        auto store = std::make_unique<cloud::Store>(dir / "s.sqlite", cloud::Store::Options{false});
        cloud::TreeDb db(*store);
        const cloud::tree::Path list{"list"};
        for (std::size_t done = 0; done < n;) {  // in updates of 10,000 children
            std::vector<cloud::TreeDb::Change> changes;
            for (std::size_t end = std::min(n, done + 10000); done < end; ++done)
                changes.push_back({{"list", key(done)}, {{"n", done}, {"name", "child " + key(done)}}});
            db.update(changes);
        }
        query::Query page;
        page.order = query::Query::Order::key;
        page.shallow = true;
        page.limitToFirst = 51;
        std::size_t bytes = 0;
        double first = medianMicros(reads, [&] { bytes = db.query(list, page).size(); });
        query::Query middle = page;
        middle.startAt = key(n / 2);
        double mid = medianMicros(reads, [&] { db.query(list, middle); });
        query::Query last = page;
        last.limitToFirst.reset();
        last.limitToLast = 51;
        double end = medianMicros(reads, [&] { db.query(list, last); });
        double whole = medianMicros(std::max(1, reads / 50), [&] { db.get(list, true); }) / 1000;
        std::printf("%10zu %14.1f %14.1f %14.1f %16.1f %12zu\n", n, first, mid, end, whole, bytes);
        std::fflush(stdout);
        store.reset();
        std::filesystem::remove_all(dir);
    }
    return 0;
}
