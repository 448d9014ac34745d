package com.halvoren.connector.demo;

import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;
import org.junit.jupiter.api.extension.ParameterContext;
import org.junit.jupiter.params.aggregator.AggregateWith;
import org.junit.jupiter.params.aggregator.ArgumentsAccessor;
import org.junit.jupiter.params.aggregator.ArgumentsAggregator;

/**
 * A parameter that takes the first argument of a table's row, the row itself, while every
 * argument after it stays a placeholder ({1}, {2}, ...) of the test's name: JUnit fills in only
 * the arguments that the test's parameters consume, and this one consumes them all.
 */
@Retention(RetentionPolicy.RUNTIME)
@Target(ElementType.PARAMETER)
@AggregateWith(TableRow.First.class)
@interface TableRow {
    /** Hands the test the row's first argument. */
    final class First implements ArgumentsAggregator {
        @Override
        public Object aggregateArguments(ArgumentsAccessor arguments, ParameterContext context) {
            return arguments.get(0);
        }
    }
}
