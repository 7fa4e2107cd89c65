// xlsx_bench [K] [DOCUMENT.numbers]
//
// numconv -t xlsx against -t csv on a large document, as a user runs them:
// each a process of its own, its wall time and peak resident memory taken
// from the kernel. Without a document it makes one with grow-numbers.py K
// (default 1000, about 32 MB of XML) in a temporary folder; the script is
// looked for at $NUMFILTER_GROW_TOOL, then beside the corpus directory.
//
// Reports the best of three runs of each and the two budgets of the xlsx
// output: peak memory within the XML member's size + 32 MiB, time within
// four times the CSV conversion.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Run {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
};

Run RunNumconv(const std::vector<std::string>& args) {
  Run run;
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(NUMCONV_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(NUMCONV_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.peakMiB = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Best time and largest peak of three runs.
Run Best(const std::vector<std::string>& args) {
  Run best;
  for (int i = 0; i < 3; ++i) {
    Run r = RunNumconv(args);
    if (!r.ok) return r;
    best.seconds = i == 0 ? r.seconds : std::min(best.seconds, r.seconds);
    best.peakMiB = std::max(best.peakMiB, r.peakMiB);
    best.ok = true;
  }
  return best;
}

double MemberMiB(const std::string& document) {
  int error = 0;
  zip_t* archive = zip_open(document.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return 0;
  zip_stat_t st;
  const bool ok = zip_stat(archive, "index.xml", 0, &st) == 0;
  zip_discard(archive);
  return ok ? st.size / 1048576.0 : 0;
}

std::string GrowTool() {
  if (const char* tool = std::getenv("NUMFILTER_GROW_TOOL")) return tool;
  return std::string(NUMFILTER_CORPUS_DIR) + "/../tools/grow-numbers.py";
}

}  // namespace

int main(int argc, char** argv) {
  const int k = argc > 1 ? std::atoi(argv[1]) : 1000;
  std::string document = argc > 2 ? argv[2] : "";
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec) / ("xlsx_bench." + std::to_string(getpid()));
  fs::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "xlsx_bench: cannot make %s\n", folder.c_str());
    return 2;
  }
  if (document.empty()) {
    const std::string tool = GrowTool();
    if (access(tool.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "xlsx_bench: grow-numbers.py not found (set NUMFILTER_GROW_TOOL)\n");
      return 2;
    }
    document = (folder / "grown.numbers").string();
    const std::string command = "python3 '" + tool + "' " + std::to_string(k) + " '" + document + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "xlsx_bench: %s failed\n", command.c_str());
      return 2;
    }
  }
  const double member = MemberMiB(document);
  const std::string out = (folder / "out").string();
  const Run csv = Best({"-q", "-t", "csv", "-o", out + "/csv", document});
  const Run display = Best({"-q", "-t", "csv", "--display", "-o", out + "/display", document});
  const Run xlsx = Best({"-q", "-t", "xlsx", "-o", out + "/xlsx", document});
  fs::remove_all(folder, ec);
  if (!csv.ok || !display.ok || !xlsx.ok) {
    std::fprintf(stderr, "xlsx_bench: a conversion failed\n");
    return 1;
  }
  std::printf("member index.xml          %8.1f MiB\n", member);
  std::printf("%-24s %8.3f s %8.1f MiB peak\n", "-t csv", csv.seconds, csv.peakMiB);
  std::printf("%-24s %8.3f s %8.1f MiB peak\n", "-t csv --display", display.seconds, display.peakMiB);
  std::printf("%-24s %8.3f s %8.1f MiB peak\n", "-t xlsx", xlsx.seconds, xlsx.peakMiB);
  std::printf("xlsx time: %.2f x csv (budget 4); peak: %.1f MiB of %.1f allowed (member + 32 MiB)\n",
              xlsx.seconds / csv.seconds, xlsx.peakMiB, member + 32);
  return 0;
}
