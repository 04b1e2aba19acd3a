// The DuckDB peer of clusterscore-report's benchmark: sensitivity and precision of an MMseqs2
// cluster TSV against a truth table, both named by read, computed by one SQL join on the read
// name and one grouping. See bench/README.md ("clusterscore-report").
//
//   node bench/duckdb_peer.mjs TRUTH_TSV MMSEQS_TSV
//
// TRUTH_TSV is READ<TAB>LABEL, MMSEQS_TSV is REPRESENTATIVE<TAB>MEMBER, neither with a header.
// The truth's reads and the run's members are each listed once (as bench/generate_named.cpp
// writes them), so a plain join counts what the tools count. DuckDB runs at its default number
// of threads. It prints, one per line, `NAME VALUE`: sensitivity, precision (full double
// precision), then run_reads (the run's members), lacks (truth reads the run does not list),
// extra (run members the truth lacks), ref_clusters and run_clusters.
import { DuckDBInstance } from '@duckdb/node-api';

if (process.argv.length !== 4) {
    process.stderr.write('usage: node duckdb_peer.mjs TRUTH_TSV MMSEQS_TSV\n');
    process.exit(2);
}
const [truthPath, runPath] = process.argv.slice(2);
const literal = (text) => `'${text.replaceAll("'", "''")}'`;
// Explicit columns, no header, tab-delimited, no quoting: a read name is taken as it stands.
const table = (path, first, second) =>
    `read_csv(${literal(path)}, columns = {'${first}': 'VARCHAR', '${second}': 'VARCHAR'}, ` +
    `header = false, delim = '\t', quote = '', escape = '', auto_detect = false)`;

const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();

// The contingency counts per (label, representative), over a full outer join on the read name:
// a NULL representative counts the truth reads the run lacks, a NULL label the run's extra
// reads; both stay out of the overlaps but count in the divisors.
await connection.run(`
    CREATE TEMP TABLE counts AS
    SELECT truth.label AS label, run.representative AS representative, count(*) AS n
    FROM ${table(truthPath, 'read', 'label')} AS truth
    FULL OUTER JOIN ${table(runPath, 'representative', 'member')} AS run
        ON truth.read = run.member
    GROUP BY ALL`);

// Per reference cluster its largest overlap with one run cluster, and per run cluster its
// largest overlap with one reference cluster, summed.
const reader = await connection.runAndReadAll(`
    WITH shared AS (
        SELECT * FROM counts WHERE label IS NOT NULL AND representative IS NOT NULL),
    per_label AS (SELECT max(n) AS best FROM shared GROUP BY label),
    per_representative AS (SELECT max(n) AS best FROM shared GROUP BY representative)
    SELECT
        (SELECT sum(best) FROM per_label)::BIGINT AS ref_overlap,
        (SELECT sum(best) FROM per_representative)::BIGINT AS run_overlap,
        (SELECT coalesce(sum(n), 0) FROM counts WHERE representative IS NOT NULL)::BIGINT
            AS run_reads,
        (SELECT coalesce(sum(n), 0) FROM counts WHERE representative IS NULL)::BIGINT AS lacks,
        (SELECT coalesce(sum(n), 0) FROM counts WHERE label IS NULL)::BIGINT AS extra,
        (SELECT count(DISTINCT label) FROM counts)::BIGINT AS ref_clusters,
        (SELECT count(DISTINCT representative) FROM counts)::BIGINT AS run_clusters`);
const row = reader.getRowObjects()[0];
const count = (name) => Number(row[name] ?? 0n);
const runReads = count('run_reads');
const lacks = count('lacks');
const sensitivity = count('ref_overlap') / (runReads + lacks);
const precision = count('run_overlap') / runReads;
process.stdout.write(
    `sensitivity ${sensitivity.toPrecision(17)}\nprecision ${precision.toPrecision(17)}\n` +
        `run_reads ${runReads}\nlacks ${lacks}\nextra ${count('extra')}\n` +
        `ref_clusters ${count('ref_clusters')}\nrun_clusters ${count('run_clusters')}\n`);
connection.closeSync();
instance.closeSync();
