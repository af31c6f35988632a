// Writes a benchmark database: bench_generate <file> [transactions=100000].
#include <cstdlib>
#include <iostream>
#include <string>

#include "generate_database.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " <database file> [transactions]\n";
    return 2;
  }
  // A count that isn't a number becomes 0 through atoi: the file is still built, with its sources,
  // cards and orphans but no transactions.
  const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
  bench::generate_database(argv[1], count);
  std::cout << "wrote " << count << " transactions to " << argv[1] << "\n";
  return 0;
}
