// The kinds of line the extraction and the setup steps put in the log. A kind
// picks a localized text and says which of up to three texts fill it (text1
// the archive or subject, text2 a file name, text3 a second name); the
// window side does the formatting. The numbers are part of the message block
// format's vocabulary and never change.
#pragma once

enum class MessageKind : int {
  Text = 1,           // text1 as it is
  CountOnly = 2,      // no line; counts as a message for the outcome
  Crc = 3,
  CrcEncrypted = 4,
  CrcPacked = 5,
  BadPassword = 6,
  Memory = 7,
  Open = 8,
  Create = 9,
  Close = 10,
  Seek = 11,
  Read = 12,
  Write = 13,
  Copy = 17,
  CreateFolder = 19,
  Symlink = 20,
  Hardlink = 21,
  NeedAdmin = 22,
  Damaged = 23,
  HeaderBroken = 24,
  MainHeaderBroken = 25,
  FileHeaderBroken = 26,
  UnknownMethod = 31,
  UnknownEncryption = 32,
  UnexpectedEnd = 55,
  UnknownFormat = 56,
  CommentBroken = 57,
  Volume = 67,
  MissingVolume = 68,
  // Added with the checks on damaged archives (numbers above the old ones).
  MoreThanDeclared = 70,  // text2: the member produced more than its declared size
  Overlapping = 71,       // text2: the member's data overlaps another member's
  NoSpace = 72,           // text1: the destination; text2, text3: bytes needed, bytes free
  VolumeMissing = 73,     // text1: the volume that is missing or too short
  // A note, not a failure: the log shows it as a plain line that does not
  // count as an error of the run.
  NameChanged = 74,       // text2: the name as stored; text3: the name written instead
  // A failure: the new version could not be put in place (text2: the file
  // that stopped it); the destination holds the old one.
  CommitFailed = 75,
  // Notes, as NameChanged: an update into text1 that an earlier run left
  // unfinished was completed, or undone.
  UpdateFinished = 76,
  UpdateUndone = 77,
};
