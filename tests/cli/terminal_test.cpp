// The progress bar of lumora-cli on a real (pseudo-)terminal: as wide as the terminal, two
// columns to spare, and drawn again at the new width when the terminal is resized during the run.
#include "child_process.h"
#include "cli_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <thread>

namespace lumora {
namespace {

using testing::Child;
using testing::TempFolder;

const std::string kCli = LUMORA_CLI;

void SetColumns(int terminal, unsigned short columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);
}

// The texts drawn on the terminal, each after the "\r\033[K" that clears its line.
std::vector<std::string> Drawings(const std::string &screen) {
  const std::string clear = "\r\033[K";
  std::vector<std::string> drawings;
  for (std::size_t at = screen.find(clear); at != std::string::npos;) {
    const std::size_t next = screen.find(clear, at + clear.size());
    const std::string text = screen.substr(at + clear.size(), next - at - clear.size());
    if (!text.empty()) {
      drawings.push_back(text);
    }
    at = next;
  }
  return drawings;
}

// Converts 40 pictures with standard error on a terminal `columns` wide, resized to `resizedTo`
// columns after the second picture; the bar drawings.
std::vector<std::string> BarDrawings(unsigned short columns, unsigned short resizedTo) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  SetColumns(master, columns);

  TempFolder tmp;
  testing::MakeManyPictures(tmp / "Many", 40);
  std::string screen;
  {
    Child child(kCli, {"convert", "Many"}, {tmp.Path(), slave, slave});
    close(slave);
    // The terminal is read throughout, so that the child never waits for room on it; the read
    // fails once the child has ended and nothing holds the terminal any more.
    std::thread reader([&] {
      char buffer[4096];
      ssize_t n = 0;
      while ((n = read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        screen.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      }
    });
    EXPECT_TRUE(child.ReadLines(6)) << child.Output(); // header and two pictures
    SetColumns(master, resizedTo);
    child.ReadToEnd();
    EXPECT_EQ(child.ExitStatus(), 0);
    reader.join();
  }
  close(master);
  return Drawings(screen);
}

TEST(TerminalBar, FitsANarrowTerminalAndFollowsAResize) {
  const std::vector<std::string> drawings = BarDrawings(20, 50);
  ASSERT_GE(drawings.size(), 2u);
  EXPECT_EQ(drawings.front().size(), 18u) << drawings.front();
  EXPECT_EQ(drawings.back().size(), 48u) << drawings.back();
  for (const std::string &bar : drawings) {
    EXPECT_TRUE(bar.size() == 18 || bar.size() == 48) << bar;
    EXPECT_TRUE(bar.starts_with("[") && bar.ends_with("/40")) << bar;
  }
}

// Too narrow for a bar: only the count, cut to the width.
TEST(TerminalBar, ShowsOnlyTheCountWhereNoBarFits) {
  const std::vector<std::string> drawings = BarDrawings(8, 4);
  ASSERT_GE(drawings.size(), 2u);
  EXPECT_TRUE(drawings.front() == "0/40" || drawings.front() == "1/40") << drawings.front();
  EXPECT_EQ(drawings.back().size(), 2u) << drawings.back();
  for (const std::string &text : drawings) {
    EXPECT_LE(text.size(), 6u) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789/"), std::string::npos) << text;
  }
}

} // namespace
} // namespace lumora
