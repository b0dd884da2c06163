# Sourced by scripts/test, scripts/run and scripts/fuzz: the two builds they share.

# The ordinary build, in build/: optimised as RelWithDebInfo but without debug information, which
# costs a third of the compile time.
ordinary_build_dir=build
ordinary_cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
                     -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCORVANNE_WERROR=ON)

# The sanitized build, in build-asan/: clang with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage, so that the same objects serve the sanitized test run and the fuzzers. Line
# tables are all its reports need (file and line in every frame), and -O1 keeps the stacks whole;
# both compile a fifth faster than -O2 with full debug information.
sanitized_build_dir=build-asan
sanitized_cmake_args=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                      -DCMAKE_BUILD_TYPE=RelWithDebInfo
                      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"
                      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DCORVANNE_WERROR=ON
                      -DCORVANNE_SANITIZE=ON -DCORVANNE_FUZZ=ON -DCORVANNE_BENCH=OFF)
