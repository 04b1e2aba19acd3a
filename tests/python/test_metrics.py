"""clusterscore.metrics against scikit-learn: the same values on a table of cases, degenerate
ones included, and on random pairs; the same errors; every label type the engine takes."""

import numpy as np
import pytest

from clusterscore import metrics as cm

skm = pytest.importorskip("sklearn.metrics")

# The functions whose values compare, each with its keyword arguments.
SCORES = [
    ("adjusted_rand_score", {}),
    ("rand_score", {}),
    ("mutual_info_score", {}),
    ("homogeneity_score", {}),
    ("completeness_score", {}),
    ("v_measure_score", {}),
    ("v_measure_score", {"beta": 0.3}),
    ("v_measure_score", {"beta": 2.5}),
    ("fowlkes_mallows_score", {}),
] + [
    (name, {"average_method": method})
    for name in ("normalized_mutual_info_score", "adjusted_mutual_info_score")
    for method in ("min", "geometric", "arithmetic", "max")
]

CASES = {
    "empty": ([], []),
    "one item": ([3], [7]),
    "two items together": ([0, 0], [1, 1]),
    "two items apart": ([0, 1], [5, 5]),
    "identical": ([0, 0, 1, 1, 2], [4, 4, 9, 9, 1]),
    "one cluster each": ([1] * 6, [2] * 6),
    "one cluster against singletons": ([1] * 6, list(range(6))),
    "singletons against one cluster": (list(range(6)), [0] * 6),
    "singletons both": (list(range(7)), list(range(7))[::-1]),
    "one side one cluster": ([0, 0, 0, 0], [0, 0, 1, 1]),
    "split": ([0, 0, 0, 0, 1, 1], [0, 0, 1, 1, 2, 2]),
    "merged": ([0, 0, 1, 1, 2, 2], [0, 0, 0, 0, 1, 1]),
    "negative and huge labels": ([-(2**62), -(2**62), 2**62, 5], [9, 9, -1, -1]),
    "strings": (["a", "a", "b", "c", "c"], ["x", "y", "y", "z", "z"]),
}


def close(ours, theirs, name):
    # scikit-learn's EMI keeps about 1e-16 n log n of rounding, which the AMI magnifies near 0.
    relative, absolute = (1e-10, 1e-11) if "adjusted_mutual" in name else (1e-12, 1e-14)
    return ours == pytest.approx(theirs, rel=relative, abs=absolute)


def random_pairs():
    rng = np.random.default_rng(20270104)
    for n, true_k, pred_k in [(50, 3, 4), (1000, 30, 25), (5000, 400, 700), (20000, 2, 3000)]:
        true = rng.integers(0, true_k, n)
        # A run that agrees with the reference on most items, as a clustering tool's does.
        pred = np.where(rng.random(n) < 0.7, true, rng.integers(0, pred_k, n))
        yield f"n={n}", true, pred
        yield f"n={n} random", true, rng.integers(0, pred_k, n)


@pytest.mark.parametrize("name,kwargs", SCORES, ids=lambda x: str(x))
def test_the_table_of_cases_agrees_with_scikit_learn(name, kwargs):
    for case, (true, pred) in CASES.items():
        ours = getattr(cm, name)(true, pred, **kwargs)
        assert isinstance(ours, float), (case, type(ours))
        if name == "mutual_info_score" and case == "empty":
            # scikit-learn fails on log(0) there ("math domain error"); no items share nothing.
            assert ours == 0.0
            continue
        theirs = getattr(skm, name)(true, pred, **kwargs)
        if name == "adjusted_mutual_info_score" and case == "singletons both":
            # 0/0 in exact arithmetic: scikit-learn's own tests ask for 1.
            assert ours == 1.0
            continue
        assert close(ours, theirs, name), (case, ours, theirs)


@pytest.mark.parametrize("name,kwargs", SCORES, ids=lambda x: str(x))
def test_random_pairs_agree_with_scikit_learn(name, kwargs):
    for case, true, pred in random_pairs():
        ours = getattr(cm, name)(true, pred, **kwargs)
        theirs = getattr(skm, name)(true, pred, **kwargs)
        assert close(ours, theirs, name), (case, ours, theirs)


def test_pair_counts_and_triples_agree_with_scikit_learn():
    for case, (true, pred) in list(CASES.items()):
        assert np.array_equal(cm.pair_confusion_matrix(true, pred),
                              skm.pair_confusion_matrix(true, pred)), case
    for case, true, pred in random_pairs():
        assert cm.pair_confusion_matrix(true, pred).dtype == np.int64
        assert np.array_equal(cm.pair_confusion_matrix(true, pred),
                              skm.pair_confusion_matrix(true, pred)), case
        for ours, theirs in zip(cm.homogeneity_completeness_v_measure(true, pred, beta=0.5),
                                skm.homogeneity_completeness_v_measure(true, pred, beta=0.5)):
            assert close(ours, theirs, "hcv"), case


def test_a_given_contingency_matrix_gives_the_mutual_information_of_its_labels():
    true, pred = [0, 0, 1, 1, 2, 2, 2], [1, 1, 1, 0, 0, 2, 2]
    dense = skm.cluster.contingency_matrix(true, pred)
    sparse = skm.cluster.contingency_matrix(true, pred, sparse=True)
    expected = skm.mutual_info_score(true, pred)
    assert close(cm.mutual_info_score(None, None, contingency=dense), expected, "mi")
    assert close(cm.mutual_info_score(None, None, contingency=sparse), expected, "mi")


def test_the_arithmetic_means_are_the_reports_bits():
    rng = np.random.default_rng(7)
    true = rng.integers(0, 200, 30000)
    pred = np.where(rng.random(30000) < 0.8, true, rng.integers(0, 300, 30000))
    report = cm.contingency_table(true, pred).scores()
    assert cm.adjusted_mutual_info_score(true, pred) == report["ami"]
    assert cm.normalized_mutual_info_score(true, pred) == report["nmi"]
    assert cm.v_measure_score(true, pred) == report["v_measure"]
    assert cm.adjusted_rand_score(true, pred) == report["ari"]
    assert cm.fowlkes_mallows_score(true, pred) == report["fmi"]


LABEL_TYPES = {
    "int8": lambda a: a.astype(np.int8),
    "uint16": lambda a: a.astype(np.uint16),
    "int32": lambda a: a.astype(np.int32),
    "uint64": lambda a: a.astype(np.uint64),
    "float": lambda a: a.astype(np.float64) / 2,
    "strings U": lambda a: a.astype(str),
    "bytes S": lambda a: a.astype(str).astype("S"),
    "objects": lambda a: np.array([f"c{x}" for x in a], dtype=object),
    "list": lambda a: a.tolist(),
    "strided": lambda a: np.repeat(a, 2)[::2],
}


@pytest.mark.parametrize("kind", LABEL_TYPES)
def test_every_label_type_gives_the_values_of_its_integers(kind):
    rng = np.random.default_rng(3)
    true, pred = rng.integers(0, 60, 2000), rng.integers(0, 90, 2000)
    expected = cm.adjusted_mutual_info_score(true, pred)
    convert = LABEL_TYPES[kind]
    assert cm.adjusted_mutual_info_score(convert(true), convert(pred)) == expected


def test_pandas_series_and_categoricals_give_the_values_of_their_labels():
    pd = pytest.importorskip("pandas")
    true, pred = ["a", "b", "b", "c", "a", "c"], ["x", "x", "y", "y", "z", "z"]
    expected = cm.adjusted_rand_score(true, pred)
    assert cm.adjusted_rand_score(pd.Series(true), pd.Series(pred)) == expected
    assert cm.adjusted_rand_score(pd.Categorical(true), pd.Series(pred, dtype="category")) == expected


@pytest.mark.parametrize("true,pred", [
    ([0, 1, 2], [0, 1]),
    ([[0, 1], [1, 0]], [0, 1]),
    ([0, 1], [[0, 1], [1, 0]]),
    ([0.0, np.nan], [0, 1]),
])
def test_what_scikit_learn_refuses_is_a_value_error(true, pred):
    with pytest.raises(ValueError):
        skm.adjusted_rand_score(true, pred)
    for name, kwargs in SCORES:
        with pytest.raises(ValueError):
            getattr(cm, name)(true, pred, **kwargs)
    with pytest.raises(ValueError):
        cm.normalized_mutual_info_score([0, 1], [0, 1], average_method="median")
