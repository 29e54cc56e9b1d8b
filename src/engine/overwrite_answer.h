// The answers to the overwrite question.
#pragma once

// The numbers are the dialog's results; there is no 5.
enum class OverwriteAnswer : int { Yes = 0, No = 1, YesToAll = 2, NoToAll = 3, Rename = 4, Cancel = 6 };
