// Removable drives: the roots of mounted removable media that are ready to be read.
// One interface, one backend per platform (Linux: mountinfo + sysfs; Windows: drive letters).
#pragma once

#include <string>
#include <vector>

namespace lumora {

// The roots of all ready removable drives, in the system's order (mount-point order on Linux,
// drive-letter order on Windows). Windows roots read "E:\"; Linux roots are mount points.
std::vector<std::string> ListDrives();

// True when the drive at `root` holds readable media (the volume's total size can be read and is
// not zero).
bool DriveReady(const std::string &root);

// Something that lists drives: the real system or, in tests, a scripted list.
class DriveLister {
public:
  virtual ~DriveLister() = default;
  virtual std::vector<std::string> ListDrives() = 0;
};

class SystemDriveLister : public DriveLister {
public:
  std::vector<std::string> ListDrives() override { return lumora::ListDrives(); }
};

} // namespace lumora
