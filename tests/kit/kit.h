#pragma once
// Shared test fixtures: chunk builders, byte comparisons, fake seams.
