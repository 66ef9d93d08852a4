#pragma once
// Placeholder: the copy-data wire protocol (filled in by the platform layer work).
