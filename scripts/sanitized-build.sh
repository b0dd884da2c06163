# Sourced by scripts/test and scripts/fuzz: the one sanitized build, which both share. Built with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer, and libFuzzer's coverage, so that the
# same objects serve the sanitized test run and the fuzzers.
sanitized_build_dir=build-asan
sanitized_cmake_args=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANNE_WERROR=ON
                      -DCORVANNE_SANITIZE=ON -DCORVANNE_FUZZ=ON -DCORVANNE_BENCH=OFF)
